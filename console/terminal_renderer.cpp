#include "console/terminal_renderer.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string_view>

#include "console/cp437.hpp"
#include "runtime/write_all.hpp"

namespace calcmeter {
namespace {

constexpr std::uint8_t blankCode = ' ';
// The PC's colour order (blue 1, green 2, red 4) differs from the terminal's (red 1, green 2,
// blue 4).
constexpr std::array<int, 8> ansiColour{0, 4, 2, 6, 1, 5, 3, 7};
// Runs of blanks at least this long are erased in place rather than written out.
constexpr int shortestErasedRun = 8;
// Gaps longer than this are never crossed by printing the cells again.
constexpr int longestReprintedGap = 16;

void appendNumber(std::string& into, int value) {
  char digits[12];
  int length = 0;
  do {
    digits[length++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  while (length > 0) into.push_back(digits[--length]);
}

void appendControl(std::string& into, int count, char final) {
  into += "\x1b[";
  if (count != 1) appendNumber(into, count);
  into.push_back(final);
}

int foregroundParameter(int colour) { return colour < 8 ? 30 + ansiColour[colour] : 90 + ansiColour[colour - 8]; }
int backgroundParameter(int colour) { return 40 + ansiColour[colour]; }

constexpr std::string_view selectAscii = "\x1b(B";
constexpr std::string_view selectLineDrawing = "\x1b(0";

void appendAbsoluteMove(std::string& into, int row, int column) {
  into += "\x1b[";
  if (row != 1 || column != 1) {
    appendNumber(into, row);
    if (column != 1) {
      into.push_back(';');
      appendNumber(into, column);
    }
  }
  into.push_back('H');
}

const std::string& shorter(const std::string& a, const std::string& b) { return b.size() < a.size() ? b : a; }

}  // namespace

TerminalRenderer::TerminalRenderer(int outFd, RenderStyle style, CursorMoves moves)
    : fd_(outFd), style_(style), moves_(moves) {
  wanted_.fill(Cell{});
  frame_.reserve(32 * 1024);
}

TerminalRenderer::Shown TerminalRenderer::displayOf(const Cell& cell) const {
  Shown shown;
  shown.code = cell.code == 0 ? blankCode : cell.code;
  shown.background = static_cast<std::uint8_t>(backgroundOf(cell.attribute));
  shown.foreground = static_cast<std::uint8_t>(foregroundOf(cell.attribute));
  // A blank looks the same in any foreground, and so does a blinking glyph in its dark phase
  // drawn in the background colour.
  const bool dark = blinks(cell.attribute) && !blinkVisible_;
  if (shown.code == blankCode || dark) shown.foreground = shown.background;
  // A glyph in reverse video is never a blank of the cell's background, except in its dark phase.
  shown.reversed = style_.glyphs == GlyphSet::lineDrawing && !dark && eightBitGlyph(shown.code).reversed;
  shown.valid = true;
  return shown;
}

TerminalRenderer::Shown TerminalRenderer::desiredAt(int row, int column) const {
  if (notice_.shown()) {
    if (const std::uint8_t code = notice_.codeAt(row, column)) {
      return Shown{code, static_cast<std::uint8_t>(code == blankCode ? SizeNotice::background : SizeNotice::foreground),
                   static_cast<std::uint8_t>(SizeNotice::background), true};
    }
  }
  return displayOf(wanted_[index(row, column)]);
}

// In the line-drawing style a glyph may need the other character set selected first.
void TerminalRenderer::appendGlyph(std::string& into, std::uint8_t code) {
  if (style_.glyphs == GlyphSet::utf8) {
    into += cp437Utf8(code);
    return;
  }
  const EightBitGlyph glyph = eightBitGlyph(code);
  if (glyph.set != CharacterSet::either && characterSet_ != glyph.set) {
    into += glyph.set == CharacterSet::lineDrawing ? selectLineDrawing : selectAscii;
    characterSet_ = glyph.set;
  }
  into.push_back(glyph.byte);
}

void TerminalRenderer::appendColour(std::string& into, int colour, bool foreground) const {
  if (style_.colours == ColourMode::palette) {
    appendNumber(into, foreground ? foregroundParameter(colour) : backgroundParameter(colour));
    return;
  }
  const std::uint32_t rgb = pcColourRgb[static_cast<std::size_t>(colour)];
  into += foreground ? "38;2;" : "48;2;";
  appendNumber(into, static_cast<int>(rgb >> 16));
  into.push_back(';');
  appendNumber(into, static_cast<int>((rgb >> 8) & 0xFF));
  into.push_back(';');
  appendNumber(into, static_cast<int>(rgb & 0xFF));
}

// Copies each changed run whole; the blinking count is kept up only for runs where a blinking
// cell comes or goes, which a run without any blink bit on either side cannot do.
void TerminalRenderer::takeChanges(Screen& screen) {
  for (std::uint32_t rows = screen.changedRows(); rows != 0; rows &= rows - 1) {
    const int row = std::countr_zero(rows) + 1;
    const RowChange& change = screen.changes()[row - 1];
    if (!change.changed()) continue;
    Cell* target = &wanted_[index(row, change.first)];
    const Cell* source = &screen.cell(row, change.first);
    const auto count = static_cast<std::size_t>(change.last - change.first + 1);
    std::uint8_t blinkSeen = 0;
    for (std::size_t i = 0; i < count; ++i) blinkSeen |= source[i].attribute | target[i].attribute;
    if (blinks(blinkSeen)) {
      int delta = 0;
      for (std::size_t i = 0; i < count; ++i) {
        delta += static_cast<int>(blinks(source[i].attribute)) - static_cast<int>(blinks(target[i].attribute));
      }
      blinkingInRow_[row - 1] += delta;
      blinkingCells_ += delta;
    }
    std::memcpy(target, source, count * sizeof(Cell));
  }
}

void TerminalRenderer::present(Screen& screen) {
  absorb(screen);
  flush();
}

void TerminalRenderer::absorb(Screen& screen) {
  const auto& changes = screen.changes();
  for (std::uint32_t rows = screen.changedRows(); rows != 0; rows &= rows - 1) {
    const int row = std::countr_zero(rows);
    if (!changes[row].changed()) continue;
    unsent_[row].first = std::min(unsent_[row].first, changes[row].first);
    unsent_[row].last = std::max(unsent_[row].last, changes[row].last);
    unsentAny_ = true;
  }
  unsentBells_ += screen.bells();
  takeChanges(screen);
  screen.clearChanges();
}

void TerminalRenderer::flush() {
  frame_.clear();
  if (wholeScreenBlank(unsent_)) eraseWholeScreen();
  for (int row = 1; row <= screenRows; ++row) {
    if (unsent_[row - 1].changed()) drawRange(row, unsent_[row - 1].first, unsent_[row - 1].last);
  }
  frame_.append(static_cast<std::size_t>(std::min(unsentBells_, 8)), '\a');
  unsent_.fill(RowChange{});
  unsentAny_ = false;
  unsentBells_ = 0;
  send();
}

// A cleared screen: every cell changed and all show the same blank.
bool TerminalRenderer::wholeScreenBlank(const std::array<RowChange, screenRows>& changes) const {
  for (const RowChange& change : changes) {
    if (change.first != 1 || change.last != screenColumns) return false;
  }
  const Shown first = displayOf(wanted_[0]);
  if (first.code != blankCode) return false;
  return std::all_of(wanted_.begin(), wanted_.end(), [&](const Cell& cell) { return displayOf(cell) == first; });
}

// One erase of the whole terminal instead of 2,000 blanks, where the terminal has no room
// beyond the screen or that room is black anyway.
void TerminalRenderer::eraseWholeScreen() {
  const Shown blank = displayOf(wanted_[0]);
  const bool exactFit = size_.rows == screenRows && size_.columns == screenColumns;
  const bool coversScreen = size_.rows >= screenRows && size_.columns >= screenColumns;
  if (!coversScreen || (!exactFit && blank.background != 0)) return;
  setPen(blank);
  frame_ += "\x1b[2J";
  shown_.fill(blank);
}

void TerminalRenderer::setBlinkVisible(bool visible) {
  if (visible == blinkVisible_) return;
  blinkVisible_ = visible;
  frame_.clear();
  for (int row = 1; row <= screenRows; ++row) {
    if (blinkingInRow_[row - 1] > 0) drawRange(row, 1, screenColumns);
  }
  send();
}

void TerminalRenderer::resize(TerminalSize size) {
  size_ = size;
  notice_ = SizeNotice(size);
  repaint();
}

void TerminalRenderer::repaint() {
  frame_.clear();
  // Black everywhere first, so that a larger terminal shows the screen on black; the cells
  // erased that way count as blanks on black.
  pen_ = Pen{};
  setPen(Shown{'x', 7, 0, true});
  frame_ += "\x1b[2J";
  if (style_.glyphs == GlyphSet::lineDrawing) {
    frame_ += selectAscii;
    characterSet_ = CharacterSet::ascii;
  }
  shown_.fill(Shown{blankCode, 0, 0, true});
  cursorKnown_ = false;
  for (int row = 1; row <= screenRows; ++row) drawRange(row, 1, screenColumns);
  send();
}

void TerminalRenderer::forgetCells(int row, int firstColumn, int lastColumn) {
  if (row < 1 || row > screenRows) return;
  for (int column = std::max(firstColumn, 1); column <= std::min(lastColumn, screenColumns); ++column) {
    shown_[index(row, column)].valid = false;
  }
}

void TerminalRenderer::forgetCursor() {
  cursorKnown_ = false;
  pen_ = Pen{};
  characterSet_.reset();
}

void TerminalRenderer::drawRange(int row, int first, int last) {
  if (row > size_.rows) return;
  last = std::min(last, size_.columns);
  for (int column = first; column <= last; ++column) {
    const Shown want = desiredAt(row, column);
    if (shown_[index(row, column)] == want) continue;
    if (want.code == blankCode && tryErase(row, column, last, want)) {
      while (column < last && desiredAt(row, column + 1) == want) ++column;
      continue;
    }
    drawCell(row, column, want);
  }
}

// Erases a run of equal blanks in place (the terminal fills erased cells with the colour set),
// when the run is long enough to be cheaper than writing it.
bool TerminalRenderer::tryErase(int row, int column, int last, const Shown& want) {
  int end = column;
  while (end < last && desiredAt(row, end + 1) == want) ++end;
  const int length = end - column + 1;
  if (length < shortestErasedRun) return false;
  moveTo(row, column, false);
  setPen(want);
  appendControl(frame_, length, 'X');
  for (int c = column; c <= end; ++c) shown_[index(row, c)] = want;
  return true;
}

void TerminalRenderer::drawCell(int row, int column, const Shown& want) {
  moveTo(row, column);
  setPen(want);
  appendGlyph(frame_, want.code);
  shown_[index(row, column)] = want;
  ++cursorColumn_;  // past the last column this is the terminal's own pending wrap
}

void TerminalRenderer::setPen(const Shown& want) {
  const bool needForeground = want.code != blankCode;
  if (pen_.foreground < 0 || pen_.background < 0) {
    frame_ += "\x1b[0;";
    appendColour(frame_, want.foreground, true);
    frame_.push_back(';');
    appendColour(frame_, want.background, false);
    if (want.reversed) frame_ += ";7";
    frame_.push_back('m');
    pen_ = Pen{want.foreground, want.background, want.reversed};
    return;
  }
  const bool foregroundDiffers = needForeground && pen_.foreground != want.foreground;
  const bool backgroundDiffers = pen_.background != want.background;
  const bool reversalDiffers = pen_.reversed != want.reversed;
  if (!foregroundDiffers && !backgroundDiffers && !reversalDiffers) return;
  frame_ += "\x1b[";
  const auto separate = [&] {
    if (frame_.back() != '[') frame_.push_back(';');
  };
  if (foregroundDiffers) appendColour(frame_, want.foreground, true);
  if (backgroundDiffers) {
    separate();
    appendColour(frame_, want.background, false);
  }
  if (reversalDiffers) {
    separate();
    frame_ += want.reversed ? "7" : "27";
  }
  frame_.push_back('m');
  if (foregroundDiffers) pen_.foreground = want.foreground;
  if (backgroundDiffers) pen_.background = want.background;
  pen_.reversed = want.reversed;
}

// Crossing cells by printing what they already show: only where every one of them is known and
// looks the same in the current colours.
bool TerminalRenderer::reprintGap(int row, int from, int to, std::string& into) const {
  if (to - from > longestReprintedGap || pen_.background < 0) return false;
  for (int column = from; column < to; ++column) {
    const Shown& cell = shown_[index(row, column)];
    if (!cell.valid || cell.background != pen_.background || cell.reversed != pen_.reversed) return false;
    if (cell.code != blankCode && cell.foreground != pen_.foreground) return false;
    if (style_.glyphs == GlyphSet::utf8) {
      into += cp437Utf8(cell.code);
      continue;
    }
    // Only glyphs of the character set in force: a switch costs more than it saves.
    const EightBitGlyph glyph = eightBitGlyph(cell.code);
    if (glyph.set != CharacterSet::either && glyph.set != characterSet_) return false;
    into.push_back(glyph.byte);
  }
  return true;
}

void TerminalRenderer::horizontalMove(int row, int from, int to, std::string& into) const {
  if (from == to) return;
  std::string best;
  if (to > from) {
    appendControl(best, to - from, 'C');
  } else {
    appendControl(best, from - to, 'D');
    if (from - to <= 3) best.assign(static_cast<std::size_t>(from - to), '\b');
    std::string viaReturn = "\r";
    if (to > 1) {
      std::string forward;
      appendControl(forward, to - 1, 'C');
      std::string reprinted;
      viaReturn += reprintGap(row, 1, to, reprinted) ? shorter(forward, reprinted) : forward;
    }
    best = shorter(best, viaReturn);
  }
  std::string reprinted;
  if (to > from && reprintGap(row, from, to, reprinted)) best = shorter(best, reprinted);
  into += best;
}

void TerminalRenderer::moveTo(int row, int column, bool forGlyph) {
  if (cursorKnown_ && cursorRow_ == row && cursorColumn_ == column) return;
  const bool pendingWrap = cursorKnown_ && cursorColumn_ > size_.columns;
  // A glyph written there makes the terminal wrap to the start of the next row for free (never
  // on its last row, where it would scroll).
  if (forGlyph && pendingWrap && column == 1 && row == cursorRow_ + 1 && cursorRow_ < size_.rows) {
    cursorRow_ = row;
    cursorColumn_ = 1;
    return;
  }
  if (moves_ == CursorMoves::plain) {
    appendAbsoluteMove(frame_, row, column);
    cursorKnown_ = true;
    cursorRow_ = row;
    cursorColumn_ = column;
    return;
  }
  // console_terminal_bench (cheapest against plain): a run's number writes in 28% fewer bytes
  // (19,391 against 26,983; the title 0.3%), for 4 to 12% more time per operation.
  std::string absolute;
  appendAbsoluteMove(absolute, row, column);
  std::string relative;
  if (cursorKnown_ && !pendingWrap) {
    if (row > cursorRow_) {
      const int down = row - cursorRow_;
      if (down <= 3) {
        relative.assign(static_cast<std::size_t>(down), '\n');
      } else {
        appendControl(relative, down, 'B');
      }
    } else if (row < cursorRow_) {
      appendControl(relative, cursorRow_ - row, 'A');
    }
    horizontalMove(row, cursorColumn_, column, relative);
  }
  frame_ += (cursorKnown_ && !pendingWrap) ? shorter(absolute, relative) : absolute;
  cursorKnown_ = true;
  cursorRow_ = row;
  cursorColumn_ = column;
}

void TerminalRenderer::placeCursor(int row, int column) {
  frame_.clear();
  const int shownRow = std::clamp(row, 1, size_.rows);
  const int shownColumn = std::clamp(std::min(column, screenColumns), 1, size_.columns);
  moveTo(shownRow, shownColumn, false);
  // Text written there takes the colours of the cell under the cursor.
  const Cell& under = wanted_[index(std::clamp(row, 1, screenRows), std::clamp(column, 1, screenColumns))];
  Shown colours{'x', static_cast<std::uint8_t>(foregroundOf(under.attribute)),
                static_cast<std::uint8_t>(backgroundOf(under.attribute)), true};
  setPen(colours);
  // Text written there is the run time's, in the ordinary character set.
  if (style_.glyphs == GlyphSet::lineDrawing && characterSet_ != CharacterSet::ascii) {
    frame_ += selectAscii;
    characterSet_ = CharacterSet::ascii;
  }
  send();
}

std::string TerminalRenderer::endSequence() const {
  std::string sequence;
  appendAbsoluteMove(sequence, endRow(), 1);
  if (style_.glyphs == GlyphSet::lineDrawing) sequence += selectAscii;
  sequence += "\x1b[0m\x1b[?25h";
  return sequence;
}

void TerminalRenderer::send() {
  bytesSent_ += frame_.size();
  if (fd_ < 0) return;
  // The program's terminal does not block: writeAll waits for room (at the end, for a while). A
  // terminal that is gone shows nothing more; the program goes on (a hang-up ends it).
  writeAll(fd_, frame_);
}

}  // namespace calcmeter
