#include "measure/progress.hpp"

#include <unistd.h>

#include "runtime/write_all.hpp"

namespace calcmeter::measure {

Progress::Progress() : enabled_(::isatty(STDERR_FILENO) == 1) {}

Progress::~Progress() { clear(); }

void Progress::show(const std::string& line) {
  if (!enabled_) return;
  const auto now = std::chrono::steady_clock::now();
  if (shown_ && now - last_ < std::chrono::milliseconds(100)) return;
  last_ = now;
  shown_ = true;
  // Carriage return, the line, and erase to the end of the line.
  // A progress line that cannot be written is not worth an error.
  writeAll(STDERR_FILENO, "\r" + line + "\x1b[K");
}

void Progress::clear() {
  if (!enabled_ || !shown_) return;
  writeAll(STDERR_FILENO, "\r\x1b[K");
  shown_ = false;
}

}  // namespace calcmeter::measure
