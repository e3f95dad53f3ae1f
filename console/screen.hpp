#pragma once
// The console's screen: 25 rows of 80 cells of character code and attribute, the cursor with its
// pending wrap, the colours and the line-end rules. Pure logic: what a terminal shows of it is
// the renderer's business, and the printer is reached through a sink.
#include <array>
#include <cstdint>
#include <string_view>

namespace calcmeter {

inline constexpr int screenRows = 25;
inline constexpr int screenColumns = 80;
inline constexpr int textWindowRows = 24;  // rows 1 to 24 scroll; row 25 never does
inline constexpr int pendingWrapColumn = screenColumns + 1;

// Attribute byte: bits 0-3 foreground, bits 4-6 background, bit 7 blink.
inline constexpr std::uint8_t blinkBit = 0x80;
constexpr int foregroundOf(std::uint8_t attribute) { return attribute & 0x0F; }
constexpr int backgroundOf(std::uint8_t attribute) { return (attribute >> 4) & 0x07; }
constexpr bool blinks(std::uint8_t attribute) { return (attribute & blinkBit) != 0; }

struct Cell {
  std::uint8_t code = ' ';
  std::uint8_t attribute = 0x07;
  friend bool operator==(const Cell&, const Cell&) = default;
};

struct ConsoleState {
  int row = 1;
  int column = 1;  // 81: the pending wrap after a glyph went into column 80
  std::uint8_t attribute = 0x07;
  int foreground = 7;  // 16 to 31: 0 to 15 blinking
  int background = 0;  // 8 to 15 show as 0 to 7
  bool printerEcho = false;
};

// Where echoed characters go. Failing to send raises "Device I/O error".
class PrinterSink {
 public:
  virtual void send(std::uint8_t code) = 0;

 protected:
  ~PrinterSink() = default;
};

// The columns of one row that changed since the changes were last taken, as a closed range.
struct RowChange {
  int first = screenColumns + 1;
  int last = 0;
  bool changed() const { return first <= last; }
};

class Screen {
 public:
  Screen();

  void clearScreen();
  void setColor(int foreground);
  void setColor(int foreground, int background);
  void locate(int row, int column);
  void printText(std::string_view text, bool endLine);
  void writeChar(std::uint8_t code);
  void newLine();
  void fitItem(std::size_t length);

  // Echo switch and the printer it feeds (none: echoed characters are dropped).
  void setPrinterEcho(bool on) { state_.printerEcho = on; }
  void setPrinter(PrinterSink* printer) { printer_ = printer; }

  // Puts a code into a cell without moving the cursor: text that reached the screen past the
  // console (the run time's reports on standard output).
  void storeOutside(int row, int column, std::uint8_t code);

  const ConsoleState& state() const { return state_; }
  const Cell& cell(int row, int column) const { return cells_[index(row, column)]; }

  // What changed since the last call, row by row (index 0 is row 1), and the bells rung; both
  // are cleared by taking them.
  const std::array<RowChange, screenRows>& changes() const { return changes_; }
  // Bit r - 1 set: row r has changes. Lets a reader skip the unchanged rows.
  std::uint32_t changedRows() const { return changedRows_; }
  int bells() const { return bells_; }
  void clearChanges();

 private:
  static int index(int row, int column) { return (row - 1) * screenColumns + (column - 1); }
  void markChanged(int row, int first, int last);
  void drawGlyph(std::uint8_t code);
  void storeRun(std::string_view glyphs);
  void tabulate();
  void echo(std::uint8_t code);
  void scrollTextWindow();
  void cursorRight();
  void cursorLeft();

  std::array<Cell, screenRows * screenColumns> cells_{};
  ConsoleState state_{};
  std::array<RowChange, screenRows> changes_{};
  std::uint32_t changedRows_ = 0;
  int bells_ = 0;
  PrinterSink* printer_ = nullptr;
};

}  // namespace calcmeter
