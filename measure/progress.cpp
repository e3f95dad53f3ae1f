#include "measure/progress.hpp"

#include <unistd.h>

#include "runtime/raw_output.hpp"

namespace calcmeter::measure {
namespace {

// A progress line that cannot be written is not worth an error.
void writeAll(const std::string& text) { writeToDescriptor(STDERR_FILENO, text); }

}  // namespace

Progress::Progress() : enabled_(::isatty(STDERR_FILENO) == 1) {}

Progress::~Progress() { clear(); }

void Progress::show(const std::string& line) {
  if (!enabled_) return;
  const auto now = std::chrono::steady_clock::now();
  if (shown_ && now - last_ < std::chrono::milliseconds(100)) return;
  last_ = now;
  shown_ = true;
  // Carriage return, the line, and erase to the end of the line.
  writeAll("\r" + line + "\x1b[K");
}

void Progress::clear() {
  if (!enabled_ || !shown_) return;
  writeAll("\r\x1b[K");
  shown_ = false;
}

}  // namespace calcmeter::measure
