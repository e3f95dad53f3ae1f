#include "measure/progress.hpp"

#include <unistd.h>

namespace calcmeter::measure {
namespace {

void writeAll(const std::string& text) {
  std::size_t at = 0;
  while (at < text.size()) {
    const ssize_t n = ::write(STDERR_FILENO, text.data() + at, text.size() - at);
    if (n <= 0) return;  // a progress line is not worth an error
    at += static_cast<std::size_t>(n);
  }
}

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
