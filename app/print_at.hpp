#pragma once
// The screens' commonest statement pair: the cursor placed, then text printed there. Each call
// stays a statement of its own, with its own boundary.
#include <string_view>

#include "console/console.hpp"
#include "keys/check_events.hpp"

namespace calcmeter {

inline void printAt(int row, int column, std::string_view text, bool endLine) {
  checkEvents();
  locate(row, column);
  checkEvents();
  printText(text, endLine);
}

}  // namespace calcmeter
