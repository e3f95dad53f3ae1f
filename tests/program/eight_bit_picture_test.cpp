// The program in the C locale on a terminal that reads bytes, not UTF-8: the picture's fill,
// the boxes' shadows and the rating's marker must still look different from each other.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <tuple>

#include "support/pty_program.hpp"

namespace calcmeter {
namespace {

using namespace std::chrono_literals;
using testing::PtyOptions;
using testing::PtyProgram;
using testing::SeenCell;

// What a user sees in a cell: the glyph, the colour of its strokes, and the colour of the rest
// of the cell, after reverse video has swapped them.
std::tuple<char32_t, int, int> looks(const SeenCell& seen) {
  const int strokes = seen.reverse ? seen.background : seen.foreground;
  const int rest = seen.reverse ? seen.foreground : seen.background;
  return seen.glyph == U' ' ? std::tuple{U' ', -1, rest} : std::tuple{seen.glyph, strokes, rest};
}

TEST(EightBitPicture, FillShadowAndMarkerStayApart) {
  PtyOptions options;
  options.utf8 = false;
  options.environment = {"CALCMETER_TEST_CLOCK=10:00:00.00", "CALCMETER_TEST_CLOCK_RATE=4000"};
  PtyProgram program(CALCMETER_TEST_CLOCK_PROGRAM, {}, options);
  auto& terminal = program.terminal();
  const auto rowHas = [&](int row, const std::string& text) { return terminal.rowText(row).find(text) != std::string::npos; };
  // The clock line's date comes from the idle loop, after the keys are armed.
  ASSERT_TRUE(program.waitUntil([&] { return rowHas(24, "Share it freely!") && rowHas(1, "-2026"); }, 10s))
      << terminal.rowText(1);
  // Row 9 is the fill alone; row 8 the shadow under the values box from column 7 on.
  const auto fill = looks(terminal.cell(9, 40));
  const auto shadow = looks(terminal.cell(8, 40));
  EXPECT_NE(fill, shadow);

  program.pressFunctionKey(1);
  ASSERT_TRUE(program.waitUntil([&] { return rowHas(17, " seconds  "); }, 10s)) << terminal.rowText(17);
  program.pump(300ms);
  // The marker stands on the ruler (row 12, columns 7 to 73), in reverse video while it shows.
  int column = 0;
  for (int look = 0; look < 30 && column == 0; ++look) {
    for (int c = 7; c <= 73; ++c) {
      if (terminal.cell(12, c).reverse) column = c;
    }
    if (column == 0) program.pump(40ms);
  }
  if (column == 0 && (rowHas(13, "253!!") || rowHas(13, "XT"))) GTEST_SKIP() << "the factor is off the scale on this machine";
  ASSERT_NE(column, 0) << terminal.rowText(12);
  const auto marker = looks(terminal.cell(12, column));
  EXPECT_NE(marker, fill);
  EXPECT_NE(marker, shadow);
  program.pressFunctionKey(10);
  EXPECT_EQ(program.finish(10s).exitCode, 0);
}

}  // namespace
}  // namespace calcmeter
