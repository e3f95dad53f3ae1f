#pragma once
// Draws a Screen on a terminal through control sequences. It keeps the picture it was last
// given and what the terminal shows, and sends only the differences: cursor moves, colour
// changes and glyphs, each frame in one write(). The colours are the terminal's palette or the
// PC's own in RGB, the glyphs UTF-8 or from the line-drawing set (RenderStyle). A terminal
// smaller than the screen shows a notice over the part it has room for. Not thread-safe: the
// terminal session serialises its callers.
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "console/line_drawing.hpp"
#include "console/render_style.hpp"
#include "console/screen.hpp"
#include "console/size_notice.hpp"

namespace calcmeter {

// How the cursor gets to a cell that does not follow the last one written: the cheapest of the
// absolute and relative moves and reprinting, or always the absolute move.
enum class CursorMoves { cheapest, plain };

class TerminalRenderer {
 public:
  // Frames go to outFd; -1 keeps them only in lastFrame(), for measuring and tests.
  explicit TerminalRenderer(int outFd, RenderStyle style = {}, CursorMoves moves = CursorMoves::cheapest);

  // Takes the screen's changes (and clears them), then sends what the terminal lacks.
  void present(Screen& screen);
  // The two halves of present: taking the changes in, which may happen many times, and sending
  // all that was taken in since the last send as one frame.
  void absorb(Screen& screen);
  void flush();
  bool hasUnsent() const { return unsentBells_ > 0 || unsentAny_; }
  // The phase of blinking cells: visible, or drawn in their background colour.
  void setBlinkVisible(bool visible);
  bool blinkVisible() const { return blinkVisible_; }
  bool anyBlinking() const { return blinkingCells_ > 0; }
  // A terminal of another size, or one whose contents are unknown: everything is drawn again,
  // with black around the screen when the terminal is larger, and the size notice over it
  // while the terminal is smaller.
  void resize(TerminalSize size);
  void repaint();
  // Cells overwritten behind the renderer's back (text on standard output).
  void forgetCells(int row, int firstColumn, int lastColumn);
  // The terminal cursor may have moved without the renderer, and the colours changed.
  void forgetCursor();
  // Puts the terminal cursor at a console position (a pending wrap shows at column 80), with
  // the colours of that cell, so that text written past the renderer lands there.
  void placeCursor(int row, int column);
  // The row the terminal's cursor is left on at the end, for whatever comes next (the shell's
  // prompt): the one below the screen where the terminal has it, otherwise the terminal's last,
  // the screen's row 25 on a terminal of its size, which the program leaves blank.
  int endRow() const { return std::min(size_.rows, screenRows + 1); }
  // The sequence that gives the terminal back at the end: the cursor at column 1 of endRow and
  // shown again, attributes reset. The picture stays as it is.
  std::string endSequence() const;

  TerminalSize size() const { return size_; }
  RenderStyle style() const { return style_; }
  const std::string& lastFrame() const { return frame_; }
  std::uint64_t bytesSent() const { return bytesSent_; }

 private:
  struct Shown {
    std::uint8_t code = 0;
    std::uint8_t foreground = 0;
    std::uint8_t background = 0;
    bool valid = false;
    // Drawn in reverse video: a glyph that shows its foreground colour over the whole cell.
    bool reversed = false;
    friend bool operator==(const Shown&, const Shown&) = default;
  };
  struct Pen {
    int foreground = -1;
    int background = -1;
    bool reversed = false;  // known when the colours are
  };

  static int index(int row, int column) { return (row - 1) * screenColumns + (column - 1); }
  Shown displayOf(const Cell& cell) const;
  // What a terminal cell should show: the notice where it lies, the screen elsewhere.
  Shown desiredAt(int row, int column) const;
  void appendGlyph(std::string& into, std::uint8_t code);
  void appendColour(std::string& into, int colour, bool foreground) const;
  void takeChanges(Screen& screen);
  bool wholeScreenBlank(const std::array<RowChange, screenRows>& changes) const;
  void eraseWholeScreen();
  void drawRange(int row, int first, int last);
  bool tryErase(int row, int column, int last, const Shown& want);
  void drawCell(int row, int column, const Shown& want);
  void moveTo(int row, int column, bool forGlyph = true);
  bool reprintGap(int row, int from, int to, std::string& into) const;
  void horizontalMove(int row, int from, int to, std::string& into) const;
  void setPen(const Shown& want);
  void send();

  int fd_;
  RenderStyle style_;
  CursorMoves moves_;
  TerminalSize size_{};
  SizeNotice notice_{};
  // The character set the terminal draws in, in the line-drawing style; unknown at first and
  // after anything else wrote to the terminal.
  std::optional<CharacterSet> characterSet_;
  std::array<Cell, screenRows * screenColumns> wanted_{};
  std::array<Shown, screenRows * screenColumns> shown_{};
  std::array<int, screenRows> blinkingInRow_{};
  int blinkingCells_ = 0;
  bool blinkVisible_ = true;
  // The terminal's cursor; column size_.columns + 1 is its own pending wrap after the last column.
  int cursorRow_ = 0;
  int cursorColumn_ = 0;
  bool cursorKnown_ = false;
  Pen pen_{};
  std::string frame_;
  // What absorb took in and flush has not sent yet: the changed columns of each row.
  std::array<RowChange, screenRows> unsent_{};
  bool unsentAny_ = false;
  int unsentBells_ = 0;
  std::uint64_t bytesSent_ = 0;
};

}  // namespace calcmeter
