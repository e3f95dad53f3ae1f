/*
 * Keeps the text screen as a grid of cells and acts on character codes, which either draw at the
 * cursor or move it, clear the screen or count a bell. Text enters through printText, which fits
 * the item to the row, then stores runs of glyphs directly or falls back to writeChar for control
 * codes and while the printer echo is on. Both paths share the cursor and attribute in state_ and
 * record what they touch as one column span per row, kept until clearChanges.
 */
#include "console/screen.hpp"

#include <bit>

#include <algorithm>

#include "runtime/error_codes.hpp"
#include "runtime/program_end.hpp"

namespace calcmeter {
namespace {

constexpr std::uint8_t blank = ' ';
constexpr std::size_t longestFittedItem = 255;
constexpr int tabStop = 8;

// Codes 7, 9 to 13 and 28 to 31 act instead of showing.
bool isControlCode(std::uint8_t code) {
  switch (code) {
    case 7: case 9: case 10: case 11: case 12: case 13: case 28: case 29: case 30: case 31:
      return true;
    default:
      return false;
  }
}

// Foregrounds 16 to 31 are colours 0 to 15 with blinkBit added, and only three bits of the
// background are kept. Foreground 4 on background 9 gives 4 | (1 << 4) = 0x14, the same as on
// background 1.
std::uint8_t attributeFor(int foreground, int background) {
  int attribute = (foreground % 16) | ((background % 8) << 4);
  if (foreground >= 16) attribute |= blinkBit;
  return static_cast<std::uint8_t>(attribute);
}

}  // namespace

Screen::Screen() { clearChanges(); }

// A row has a single span, so marks at columns 3 and 70 make it 3 to 70, with the untouched cells
// between them included.
void Screen::markChanged(int row, int first, int last) {
  RowChange& change = changes_[row - 1];
  changedRows_ |= std::uint32_t{1} << (row - 1);
  change.first = std::min(change.first, first);
  change.last = std::max(change.last, last);
}

void Screen::clearChanges() {
  // Clearing the lowest set bit each round visits the marked rows only: 0b1010 resets changes_[1],
  // then changes_[3].
  for (std::uint32_t rows = changedRows_; rows != 0; rows &= rows - 1) changes_[std::countr_zero(rows)] = RowChange{};
  changedRows_ = 0;
  bells_ = 0;
}

void Screen::clearScreen() {
  cells_.fill(Cell{blank, state_.attribute});
  for (int row = 1; row <= screenRows; ++row) markChanged(row, 1, screenColumns);
  state_.row = 1;
  state_.column = 1;
}

void Screen::setColor(int foreground) { setColor(foreground, state_.background); }

void Screen::setColor(int foreground, int background) {
  // Checked before anything is assigned, so a refused call leaves the colours as they were.
  if (foreground < 0 || foreground > 31 || background < 0 || background > 15) {
    raiseError(error::illegalFunctionCall);
  }
  state_.foreground = foreground;
  state_.background = background;
  state_.attribute = attributeFor(foreground, background);
}

void Screen::locate(int row, int column) {
  if (row < 1 || row > screenRows || column < 1 || column > screenColumns) {
    raiseError(error::illegalFunctionCall);
  }
  state_.row = row;
  state_.column = column;
}

void Screen::scrollTextWindow() {
  const auto rowStart = cells_.begin();
  // The ranges overlap; a forward copy is right because the destination starts before the source.
  std::copy(rowStart + screenColumns, rowStart + textWindowRows * screenColumns, rowStart);
  std::fill(rowStart + (textWindowRows - 1) * screenColumns, rowStart + textWindowRows * screenColumns,
            Cell{blank, state_.attribute});
  for (int row = 1; row <= textWindowRows; ++row) markChanged(row, 1, screenColumns);
}

void Screen::newLine() {
  state_.column = 1;
  // A line end on row 25 acts as one on row 24: the cursor goes up into the text window.
  if (state_.row == screenRows) state_.row = textWindowRows;
  if (state_.row == textWindowRows) {
    scrollTextWindow();
  } else {
    ++state_.row;
  }
}

// With 80 columns and the cursor at column 71 there is room for 10, so an item of 10 stays and one
// of 11 starts a new line. At column 1 a longer item stays too, and wraps as it is drawn.
void Screen::fitItem(std::size_t length) {
  if (state_.column == 1) return;
  const auto roomLeft = static_cast<std::size_t>(screenColumns - (state_.column - 1));
  if (length > roomLeft || length > longestFittedItem) newLine();
}

void Screen::echo(std::uint8_t code) {
  if (!state_.printerEcho || printer_ == nullptr) return;
  printer_->send(code);
  if (code == 13) printer_->send(10);
}

void Screen::drawGlyph(std::uint8_t code) {
  // A glyph in the last column leaves the wrap pending until another glyph comes, so filling the
  // text window's bottom row does not scroll it yet, and a line end there moves down once, not
  // twice.
  if (state_.column == pendingWrapColumn) newLine();
  cells_[index(state_.row, state_.column)] = Cell{code, state_.attribute};
  markChanged(state_.row, state_.column, state_.column);
  ++state_.column;
}

void Screen::tabulate() {
  // Writes at least one blank: from column 1 the cursor goes to 9, and from 9 to 17.
  do {
    writeChar(blank);
  } while ((state_.column - 1) % tabStop != 0);
}

// Cursor right: at the end of a row it goes on to the next, except at the bottom of the text
// window and on row 25, where it stays.
void Screen::cursorRight() {
  if (state_.column < screenColumns) {
    ++state_.column;
  } else if (state_.row < textWindowRows) {
    ++state_.row;
    state_.column = 1;
  }
}

void Screen::cursorLeft() {
  if (state_.column > 1) {
    --state_.column;
  } else if (state_.row != 1 && state_.row != screenRows) {
    --state_.row;
    state_.column = screenColumns;
  }
}

void Screen::writeChar(std::uint8_t code) {
  echo(code);
  switch (code) {
    case 7: ++bells_; return;
    case 9: tabulate(); return;
    case 10: case 13: newLine(); return;
    case 11: state_.row = 1; state_.column = 1; return;
    case 12: clearScreen(); return;
    case 28: cursorRight(); return;
    case 29: cursorLeft(); return;
    case 30: if (state_.row != 1 && state_.row != screenRows) --state_.row; return;
    case 31: if (state_.row < textWindowRows) ++state_.row; return;
    default: drawGlyph(code); return;
  }
}

// Glyphs only: stored a row's worth at a time, wrapping as writeChar would.
void Screen::storeRun(std::string_view glyphs) {
  while (!glyphs.empty()) {
    if (state_.column == pendingWrapColumn) newLine();
    // At least 1 after the wrap above, so each pass makes progress. With 80 columns, 15 glyphs
    // from column 71 are stored as 10, then 5 on the next line.
    const auto room = static_cast<std::size_t>(pendingWrapColumn - state_.column);
    const std::size_t count = std::min(room, glyphs.size());
    Cell* target = &cells_[index(state_.row, state_.column)];
    for (std::size_t i = 0; i < count; ++i) {
      target[i] = Cell{static_cast<std::uint8_t>(glyphs[i]), state_.attribute};
    }
    markChanged(state_.row, state_.column, state_.column + static_cast<int>(count) - 1);
    state_.column += static_cast<int>(count);
    glyphs.remove_prefix(count);
  }
}

void Screen::printText(std::string_view text, bool endLine) {
  fitItem(text.size());
  // With the echo on, each character goes to the printer before it is drawn, so a failing
  // printer stops the text at that character.
  const bool byCharacter = state_.printerEcho && printer_ != nullptr;
  while (!text.empty()) {
    std::size_t run = 0;
    while (run < text.size() && !isControlCode(static_cast<std::uint8_t>(text[run]))) ++run;
    if (run > 0 && !byCharacter) {
      storeRun(text.substr(0, run));
      text.remove_prefix(run);
    } else {
      writeChar(static_cast<std::uint8_t>(text.front()));
      text.remove_prefix(1);
    }
  }
  if (endLine) writeChar(13);
}

// Replaces the code but keeps the cell's attribute, and leaves the cursor alone. A position off
// the screen is ignored, where locate raises an error.
void Screen::storeOutside(int row, int column, std::uint8_t code) {
  if (row < 1 || row > screenRows || column < 1 || column > screenColumns) return;
  Cell& target = cells_[index(row, column)];
  target.code = code;
  markChanged(row, column, column);
}

}  // namespace calcmeter
