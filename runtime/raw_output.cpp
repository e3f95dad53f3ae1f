/*
 * Sends text to descriptor 1, in one write when nobody watches, otherwise line by line between the
 * two watcher calls.
 */
#include "runtime/raw_output.hpp"

#include <unistd.h>

#include "runtime/write_all.hpp"

namespace calcmeter {
namespace {

StandardOutputWatch watcher{};

}  // namespace

void watchStandardOutput(StandardOutputWatch watch) { watcher = watch; }

void writeToStandardOutput(std::string_view text) {
  // Both functions must be set; one alone counts as no watcher.
  if (watcher.before == nullptr || watcher.after == nullptr) {
    writeAll(STDOUT_FILENO, text);
    return;
  }
  while (!text.empty()) {
    const std::size_t lineFeed = text.find('\n');
    // "ab\ncd" goes out as "ab\n", then "cd".
    const std::size_t length = lineFeed == std::string_view::npos ? text.size() : lineFeed + 1;
    const std::string_view piece = text.substr(0, length);
    watcher.before();
    writeAll(STDOUT_FILENO, piece);
    watcher.after(piece);
    text.remove_prefix(length);
  }
}

}  // namespace calcmeter
