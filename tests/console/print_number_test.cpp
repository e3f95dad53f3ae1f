// Numbers on the console's screen: the free-format item through the placement rule, the picture
// without it.
#include <gtest/gtest.h>

#include <string>

#include "console/console.hpp"
#include "console/print_number.hpp"
#include "runtime/error_landing.hpp"

namespace calcmeter {
namespace {

std::string rowText(int row, int from, int count) {
  std::string text;
  for (int column = from; column < from + count; ++column) text += static_cast<char>(consoleScreen().cell(row, column).code);
  return text;
}

// The console is not started here: the operations work on the screen alone.
class NumbersOnScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    setColor(7, 0);
    clearScreen();
  }
};

TEST_F(NumbersOnScreen, ItemThatDoesNotFitStartsOnTheNextRow) {
  locate(3, 75);
  printNumber(1234.5, false);  // " 1234.5 " is 8 characters; 6 are left
  EXPECT_EQ(rowText(4, 1, 8), " 1234.5 ");
  EXPECT_EQ(rowText(3, 75, 6), "      ");
  locate(5, 73);
  printNumber(std::int16_t{-12}, true);  // "-12 " fits in the 8 left; the line then ends
  EXPECT_EQ(rowText(5, 73, 4), "-12 ");
  EXPECT_EQ(consoleScreen().state().row, 6);
  EXPECT_EQ(consoleScreen().state().column, 1);
}

TEST_F(NumbersOnScreen, PictureIsWrittenWhereTheCursorIsAndABadOneWritesNothing) {
  locate(17, 13);
  printUsing("###.##", 3.46f, true);
  EXPECT_EQ(rowText(17, 13, 6), "  3.46");
  EXPECT_EQ(consoleScreen().state().row, 18);
  locate(2, 77);
  printUsing("###.##", 3.46f, false);  // no placement rule: it wraps at the row's end
  EXPECT_EQ(rowText(2, 77, 4), "  3.");
  EXPECT_EQ(rowText(3, 1, 2), "46");
  locate(8, 1);
  const auto caught = catchRunTimeErrors([] { printUsing("abc", 1.0, false); });
  ASSERT_TRUE(caught);
  EXPECT_EQ(caught->code, error::illegalFunctionCall);
  EXPECT_EQ(rowText(8, 1, 3), "   ");
}

}  // namespace
}  // namespace calcmeter
