#pragma once
// What the end-to-end tests look for in the program's output and on its screen, in one place.
#include <cstddef>
#include <string>
#include <string_view>

#include "support/pty_program.hpp"

namespace calcmeter::testing {

// How often `what` stands in `text` (the escape sequences the program wrote, say).
inline std::size_t occurrences(const std::string& text, std::string_view what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

inline bool rowHas(PtyProgram& program, int row, std::string_view text) {
  return program.terminal().rowText(row).find(text) != std::string::npos;
}

// The title screen with the idle loop's clock line under the test clock's date: the command keys
// are armed by then.
inline bool titleShown(PtyProgram& program) {
  return rowHas(program, 24, "Share it freely!") && rowHas(program, 1, "12-23-2026");
}

inline bool infoShown(PtyProgram& program) { return rowHas(program, 22, "***  Hit The SPACE BAR To Continue  ***"); }

}  // namespace calcmeter::testing
