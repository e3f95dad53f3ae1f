// The console's grid rules, checked on a Screen of its own.
#include "console/screen.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/error_codes.hpp"
#include "runtime/error_landing.hpp"

namespace calcmeter {
namespace {

// Gives the row as 80 raw character codes, not UTF-8, so an index into the text is the column
// minus one.
std::string rowText(const Screen& screen, int row) {
  std::string text;
  for (int column = 1; column <= screenColumns; ++column) text.push_back(static_cast<char>(screen.cell(row, column).code));
  return text;
}

// Every row filled with its own letter, so that scrolling shows where each row went.
Screen letteredScreen() {
  Screen screen;
  // Each text is exactly 80 long and starts in column 1, so it fits and leaves the cursor waiting
  // to wrap; the next locate cancels that wrap. This is why rows 24 and 25 can be filled without a
  // scroll. Row 1 holds A, row 24 X and row 25 Y.
  for (int row = 1; row <= screenRows; ++row) {
    screen.locate(row, 1);
    screen.printText(std::string(screenColumns, static_cast<char>('A' + row - 1)), false);
  }
  return screen;
}

// Rows and columns count from 1. Column 81 means that a glyph went into column 80 and the wrap has
// not happened yet.
struct Position {
  int row;
  int column;
};

void expectCursor(const Screen& screen, Position expected) {
  EXPECT_EQ(screen.state().row, expected.row);
  EXPECT_EQ(screen.state().column, expected.column);
}

TEST(ScreenWrap, GlyphInLastColumnOfRow24WaitsForTheNextGlyph) {
  Screen screen = letteredScreen();
  screen.locate(24, 80);
  screen.writeChar('*');
  expectCursor(screen, {24, 81});
  EXPECT_EQ(screen.cell(24, 80).code, '*');
  EXPECT_EQ(rowText(screen, 1), std::string(80, 'A'));  // no scroll yet

  // The locate is tried on a copy, so that the first screen keeps its pending wrap for the '#'
  // below.
  Screen cancelled = screen;
  cancelled.locate(3, 3);
  expectCursor(cancelled, {3, 3});
  EXPECT_EQ(rowText(cancelled, 1), std::string(80, 'A'));

  // Rows 2 to 24 move up by one, which takes the '*' to row 23. Row 24 is blanked before the '#'
  // lands in its first column, and row 25 takes no part.
  screen.writeChar('#');  // the wrap happens now, and scrolls
  expectCursor(screen, {24, 2});
  EXPECT_EQ(rowText(screen, 1), std::string(80, 'B'));
  EXPECT_EQ(rowText(screen, 23).back(), '*');
  EXPECT_EQ(rowText(screen, 24), "#" + std::string(79, ' '));
  EXPECT_EQ(rowText(screen, 25), std::string(80, 'Y'));
}

// From column 75 only 6 columns are left, so the 90 characters start on row 3: 80 fill it and 10
// go to row 4, leaving the cursor in column 11.
TEST(ScreenWrap, TextLongerThanTheRestStartsANewRowThenWraps) {
  Screen screen;
  screen.locate(2, 75);
  screen.printText(std::string(90, 'x'), false);  // a new row, then wrapped
  EXPECT_EQ(rowText(screen, 2), std::string(80, ' '));
  EXPECT_EQ(rowText(screen, 3), std::string(80, 'x'));
  EXPECT_EQ(rowText(screen, 4).substr(0, 11), "xxxxxxxxxx ");
  expectCursor(screen, {4, 11});
}

// One item printed from a given cursor position. For an empty text textStart is not looked at,
// since there is no first character to find.
struct FitCase {
  // Becomes part of the test's name in GoogleTest, so it must be unique and hold only letters and
  // digits.
  const char* name;
  Position start;
  std::string text;
  bool endLine;
  Position textStart;  // where the first character lands
  Position end;        // the cursor afterwards
};

class ScreenFitItem : public ::testing::TestWithParam<FitCase> {};

TEST_P(ScreenFitItem, PlacesTheItem) {
  const FitCase& c = GetParam();
  Screen screen;
  // locate refuses column 81, so a pending wrap can only be set up by writing a glyph in column
  // 80.
  if (c.start.column == pendingWrapColumn) {
    screen.locate(c.start.row, 80);
    screen.writeChar('.');
  } else {
    screen.locate(c.start.row, c.start.column);
  }
  screen.printText(c.text, c.endLine);
  if (!c.text.empty()) {
    EXPECT_EQ(screen.cell(c.textStart.row, c.textStart.column).code, c.text[0]);
  }
  expectCursor(screen, c.end);
}

// An item fits when its length is at most 81 minus the column: 10 at column 71, 2 at column 79.
// When ten characters fill row 5 and the line then ends, the cursor goes to row 6, not row 7,
// because the line end uses up the pending wrap instead of adding a second move.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScreenFitItem,
    ::testing::Values(
        FitCase{"TenAtColumn71FitsAndEndsOneRowDown", {5, 71}, "0123456789", true, {5, 71}, {6, 1}},
        FitCase{"TenAtColumn71WithoutLineEndWaitsToWrap", {5, 71}, "0123456789", false, {5, 71}, {5, 81}},
        FitCase{"ThreeAtColumn79MovesToNextRow", {5, 79}, "abc", false, {6, 1}, {6, 4}},
        FitCase{"ThreeAtColumn1StaysEvenOnRow25", {25, 1}, "abc", false, {25, 1}, {25, 4}},
        FitCase{"AnyItemAfterPendingWrapStartsOnNextRow", {7, pendingWrapColumn}, "z", false, {8, 1}, {8, 2}},
        FitCase{"EmptyTextNeverMovesTheCursor", {5, 79}, "", false, {5, 79}, {5, 79}},
        FitCase{"EmptyTextWithLineEndOnlyMovesDown", {5, 40}, "", true, {5, 40}, {6, 1}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// Column 2 leaves 79 columns, so 79 is the longest item that stays there. fitItem only places the
// cursor; it is called here without any text being written.
TEST(ScreenFitItem, ItemsLongerThan255AlwaysStartANewRow) {
  Screen screen;
  screen.locate(3, 2);
  screen.fitItem(256);
  expectCursor(screen, {4, 1});
  screen.locate(3, 2);
  screen.fitItem(79);
  expectCursor(screen, {3, 2});
}

// A line end on row 24 or on row 25 has the same outcome: rows 1 to 24 scroll once and the cursor
// goes to row 24, column 1. Row 25 keeps its text even when the cursor started there.
TEST(ScreenNewLine, ScrollsOnlyTheTextWindow) {
  for (const int startRow : {24, 25}) {
    SCOPED_TRACE(startRow);
    Screen screen = letteredScreen();
    // Set after the letters are drawn, so that the new blank row can be told from them by its
    // attribute: 1 * 16 + 14 = 0x1E.
    screen.setColor(14, 1);
    screen.locate(startRow, 30);
    screen.newLine();
    expectCursor(screen, {24, 1});
    EXPECT_EQ(rowText(screen, 1), std::string(80, 'B'));
    EXPECT_EQ(rowText(screen, 23), std::string(80, 'X'));
    EXPECT_EQ(rowText(screen, 24), std::string(80, ' '));
    EXPECT_EQ(screen.cell(24, 1).attribute, 0x1E);  // blanks in the current colours
    EXPECT_EQ(rowText(screen, 25), std::string(80, 'Y'));
  }
}

// Row 23 is the last row from which a line end has room to move down, so row 1 must still hold its
// A.
TEST(ScreenNewLine, Row23OnlyMovesDown) {
  Screen screen = letteredScreen();
  screen.locate(23, 5);
  screen.newLine();
  expectCursor(screen, {24, 1});
  EXPECT_EQ(rowText(screen, 1), std::string(80, 'A'));
}

// A control code written at start, and where it must leave the cursor.
struct ControlCase {
  const char* name;
  std::uint8_t code;
  Position start;
  Position end;
};

class ScreenControlCode : public ::testing::TestWithParam<ControlCase> {};

TEST_P(ScreenControlCode, MovesTheCursor) {
  const ControlCase& c = GetParam();
  Screen screen = letteredScreen();
  screen.locate(c.start.row, c.start.column);
  screen.writeChar(c.code);
  expectCursor(screen, c.end);
  // None of these draws anything or scrolls.
  EXPECT_EQ(rowText(screen, 1), std::string(80, 'A'));
  // The letter expected follows from the row: on row 4 it is 'A' + 3, a D.
  EXPECT_EQ(screen.cell(c.start.row, c.start.column).code, 'A' + c.start.row - 1);
}

// Sideways moves carry over to the neighbouring row only within rows 1 to 24: right from row 4,
// column 80 gives row 5, column 1, and left from row 4, column 1 gives row 3, column 80. On row 25
// the four arrow codes never leave the row; only home does.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScreenControlCode,
    ::testing::Values(ControlCase{"BellStays", 7, {4, 4}, {4, 4}},
                      ControlCase{"HomeFromAnywhere", 11, {20, 33}, {1, 1}},
                      ControlCase{"RightWithinRow", 28, {4, 4}, {4, 5}},
                      ControlCase{"RightFromColumn80ToNextRow", 28, {4, 80}, {5, 1}},
                      ControlCase{"RightStaysOnRow24", 28, {24, 80}, {24, 80}},
                      ControlCase{"RightStaysOnRow25", 28, {25, 80}, {25, 80}},
                      ControlCase{"LeftWithinRow", 29, {4, 4}, {4, 3}},
                      ControlCase{"LeftFromColumn1ToPreviousRow", 29, {4, 1}, {3, 80}},
                      ControlCase{"LeftStaysOnRow1", 29, {1, 1}, {1, 1}},
                      ControlCase{"LeftStaysOnRow25", 29, {25, 1}, {25, 1}},
                      ControlCase{"UpWithinWindow", 30, {4, 4}, {3, 4}},
                      ControlCase{"UpStaysOnRow1", 30, {1, 4}, {1, 4}},
                      ControlCase{"UpStaysOnRow25", 30, {25, 4}, {25, 4}},
                      ControlCase{"DownWithinWindow", 31, {4, 4}, {5, 4}},
                      ControlCase{"DownStaysOnRow24", 31, {24, 4}, {24, 4}},
                      ControlCase{"DownStaysOnRow25", 31, {25, 4}, {25, 4}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// Bells add up until clearChanges, which sets the count back to 0.
TEST(ScreenControlCode, BellIsCountedForTheDisplay) {
  Screen screen;
  screen.printText("\a\a", false);
  EXPECT_EQ(screen.bells(), 2);
  screen.clearChanges();
  EXPECT_EQ(screen.bells(), 0);
}

// Stops are 8 columns apart: 1, 9, 17 and so on to 73. From column 75 the next one would be 81, so
// six blanks fill the row and the cursor is left waiting to wrap.
TEST(ScreenControlCode, TabWritesBlanksToTheNextStop) {
  Screen screen = letteredScreen();
  screen.locate(3, 1);
  screen.writeChar(9);  // at a stop already: still at least one blank
  expectCursor(screen, {3, 9});
  EXPECT_EQ(rowText(screen, 3).substr(0, 9), "        C");
  screen.locate(3, 75);
  screen.writeChar(9);
  expectCursor(screen, {3, 81});
  EXPECT_EQ(rowText(screen, 3).substr(72), "CC      ");
}

// Codes 10 and 13 each do a full line end, so a carriage return also moves down a row. Code 12
// clears all 25 rows in the current colours and homes the cursor.
TEST(ScreenControlCode, LineFeedCarriageReturnAndFormFeed) {
  Screen screen = letteredScreen();
  screen.locate(5, 9);
  screen.printText("\n", false);
  expectCursor(screen, {6, 1});
  screen.printText("\r", false);
  expectCursor(screen, {7, 1});
  screen.setColor(0, 7);
  screen.locate(9, 9);
  screen.writeChar(12);
  expectCursor(screen, {1, 1});
  EXPECT_EQ(rowText(screen, 25), std::string(80, ' '));
  EXPECT_EQ(screen.cell(25, 80).attribute, 0x70);
}

TEST(ScreenGlyphs, LowCodesOtherThanControlsAreDrawn) {
  Screen screen;
  // Built from a list of characters, since a string literal would end at the leading 0.
  const std::string low = {0, 1, 6, 8, 14, 27, 127, static_cast<char>(255)};
  screen.printText(low, false);
  for (std::size_t i = 0; i < low.size(); ++i) EXPECT_EQ(screen.cell(1, static_cast<int>(i) + 1).code, static_cast<std::uint8_t>(low[i]));
  expectCursor(screen, {1, 9});
}

// The low four bits of the foreground go in bits 0 to 3, the low three of the background in bits 4
// to 6, and a foreground of 16 or more sets bit 7. So 16 on 15 gives 0x80 + 0x70 + 0 = 0xF0. The
// state keeps the numbers as they were given, not the masked ones.
TEST(ScreenColours, AttributesFromForegroundAndBackground) {
  struct Case {
    int foreground;
    int background;
    std::uint8_t attribute;
  };
  for (const Case& c : std::vector<Case>{{7, 0, 0x07}, {31, 0, 0x8F}, {7, 8, 0x07}, {0, 7, 0x70}, {16, 15, 0xF0}, {14, 1, 0x1E}}) {
    Screen screen;
    screen.setColor(c.foreground, c.background);
    screen.writeChar('x');
    EXPECT_EQ(screen.cell(1, 1).attribute, c.attribute) << c.foreground << "," << c.background;
    EXPECT_EQ(screen.state().foreground, c.foreground);
    EXPECT_EQ(screen.state().background, c.background);
  }
}

// With background 7 kept, foreground 31 gives 0x80 + 0x70 + 0x0F = 0xFF.
TEST(ScreenColours, OneArgumentKeepsTheBackground) {
  Screen screen;
  screen.setColor(0, 7);
  screen.setColor(31);
  EXPECT_EQ(screen.state().attribute, 0xFF);
  screen.writeChar('x');
  screen.setColor(2);
  EXPECT_EQ(screen.cell(1, 1).attribute, 0xFF);  // already written: keeps its colours
}

// Unlike a scroll, clearing includes row 25.
TEST(ScreenColours, ClearScreenFillsEveryRowWithTheCurrentBackground) {
  Screen screen = letteredScreen();
  screen.setColor(0, 7);
  screen.clearScreen();
  expectCursor(screen, {1, 1});
  for (int row : {1, 24, 25}) {
    EXPECT_EQ(rowText(screen, row), std::string(80, ' '));
    EXPECT_EQ(screen.cell(row, 40).attribute, 0x70);
  }
}

TEST(ScreenErrors, BadColoursAndPositionsAreIllegalFunctionCalls) {
  struct Call {
    const char* name;
    void (*call)(Screen&);
  };
  const std::vector<Call> calls{
      {"setColor(32)", [](Screen& s) { s.setColor(32); }},
      {"setColor(-1)", [](Screen& s) { s.setColor(-1); }},
      {"setColor(7, 16)", [](Screen& s) { s.setColor(7, 16); }},
      {"setColor(7, -1)", [](Screen& s) { s.setColor(7, -1); }},
      {"locate(0, 1)", [](Screen& s) { s.locate(0, 1); }},
      {"locate(26, 1)", [](Screen& s) { s.locate(26, 1); }},
      {"locate(1, 81)", [](Screen& s) { s.locate(1, 81); }},
      {"locate(1, 0)", [](Screen& s) { s.locate(1, 0); }},
  };
  for (const Call& c : calls) {
    Screen screen;
    // Colours and position unlike those of the bad calls make a half-applied call show:
    // setColor(7, 16) has a valid foreground, yet 14 must remain.
    screen.setColor(14, 1);
    screen.locate(3, 4);
    const auto caught = catchRunTimeErrors([&] { c.call(screen); });
    ASSERT_TRUE(caught.has_value()) << c.name;
    EXPECT_EQ(caught->code, error::illegalFunctionCall) << c.name;
    expectCursor(screen, {3, 4});  // nothing changed
    EXPECT_EQ(screen.state().attribute, 0x1E) << c.name;
    EXPECT_EQ(screen.state().foreground, 14) << c.name;
  }
  // The highest allowed values must pass: row 25, foreground 31 and background 15.
  Screen screen;
  EXPECT_FALSE(catchRunTimeErrors([&] { screen.locate(25, 1); }).has_value());
  EXPECT_FALSE(catchRunTimeErrors([&] { screen.setColor(31, 15); }).has_value());
}

// Collects the codes in the order they are sent, in place of a real printer.
class RecordingPrinter final : public PrinterSink {
 public:
  void send(std::uint8_t code) override { received.push_back(static_cast<char>(code)); }
  std::string received;
};

TEST(ScreenPrinterEcho, EveryCodeGoesOutAndCarriageReturnsGetLineFeeds) {
  Screen screen;
  RecordingPrinter printer;
  screen.setPrinter(&printer);
  screen.printText("off", true);
  screen.setPrinterEcho(true);
  screen.printText("A\tB", true);
  // Code 28 only moves the cursor, yet it must reach the printer as 0x1C like any other code.
  screen.writeChar(28);
  screen.setPrinterEcho(false);
  screen.printText("off", false);
  // The tab is echoed, then the blanks it writes; the line end is 13 and a line feed.
  EXPECT_EQ(printer.received, std::string("A\t       B\r\n\x1c"));
  // The B stands in column 9, after the seven blanks of the tab. Row 2 is used because the first
  // line, printed before the echo was on, took row 1.
  EXPECT_EQ(rowText(screen, 2).substr(0, 10), "A       B ");
}

}  // namespace
}  // namespace calcmeter
