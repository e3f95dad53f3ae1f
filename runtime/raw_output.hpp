#pragma once
#include <string_view>

namespace calcmeter {

// Writes straight to standard output through the operating system, past any buffering, retrying
// short writes and interruptions. Failures are ignored: there is nobody left to tell.
void writeToStandardOutput(std::string_view text);

// A console showing on the same terminal as standard output keeps its screen and cursor in step
// with what is written there: `before` runs before each piece and `after` with each piece
// written, a piece ending just after a line feed. Empty functions: nobody watches.
struct StandardOutputWatch {
  void (*before)() = nullptr;
  void (*after)(std::string_view piece) = nullptr;
};
void watchStandardOutput(StandardOutputWatch watch);

}  // namespace calcmeter
