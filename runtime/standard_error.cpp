#include "runtime/standard_error.hpp"

#include <unistd.h>

#include <cerrno>

namespace calcmeter {

std::mutex& standardErrorLock() {
  static std::mutex lock;
  return lock;
}

void writeToStandardError(std::string_view text) {
  std::lock_guard hold(standardErrorLock());
  while (!text.empty()) {
    const ssize_t written = write(STDERR_FILENO, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace calcmeter
