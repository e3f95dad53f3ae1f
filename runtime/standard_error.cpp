/*
 * Holds one lock across all partial writes of a text, retrying interrupted ones.
 */
#include "runtime/standard_error.hpp"

#include <unistd.h>

#include <cerrno>
#include <mutex>

namespace calcmeter {

void writeToStandardError(std::string_view text) {
  static std::mutex lock;
  std::lock_guard hold(lock);
  while (!text.empty()) {
    const ssize_t written = write(STDERR_FILENO, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    // On failure the rest is dropped and the caller is not told.
    if (written <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace calcmeter
