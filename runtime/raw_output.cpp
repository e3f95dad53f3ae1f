#include "runtime/raw_output.hpp"

#include <unistd.h>

#include <cerrno>

namespace calcmeter {
namespace {

StandardOutputWatch watcher{};

void writeAll(std::string_view text) { writeToDescriptor(STDOUT_FILENO, text); }

}  // namespace

void writeToDescriptor(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

void watchStandardOutput(StandardOutputWatch watch) { watcher = watch; }

void writeToStandardOutput(std::string_view text) {
  if (watcher.before == nullptr || watcher.after == nullptr) {
    writeAll(text);
    return;
  }
  while (!text.empty()) {
    const std::size_t lineFeed = text.find('\n');
    const std::size_t length = lineFeed == std::string_view::npos ? text.size() : lineFeed + 1;
    const std::string_view piece = text.substr(0, length);
    watcher.before();
    writeAll(piece);
    watcher.after(piece);
    text.remove_prefix(length);
  }
}

}  // namespace calcmeter
