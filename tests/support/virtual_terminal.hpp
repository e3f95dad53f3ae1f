#pragma once
// A real terminal emulator (libvterm) in memory: fed with a program's output, it answers what a
// user would see in each cell, where the cursor is and whether it shows.
#include <memory>
#include <string>
#include <string_view>

namespace calcmeter::testing {

struct SeenCell {
  char32_t glyph = U' ';
  int foreground = -1;  // palette index 0 to 15; -1 for the terminal's default colour, -2 for RGB
  int background = -1;
  long foregroundRgb = -1;  // 0xRRGGBB where the colour was given as RGB, otherwise -1
  long backgroundRgb = -1;
  bool blink = false;
  bool bold = false;
  bool reverse = false;  // shown with foreground and background swapped; the colours above unswapped
};

struct SeenCursor {
  int row = 1;  // 1-based
  int column = 1;
  bool visible = true;
};

class VirtualTerminal {
 public:
  // utf8 false: a terminal that reads each byte as one character (Latin-1).
  explicit VirtualTerminal(int rows = 25, int columns = 80, bool utf8 = true);
  ~VirtualTerminal();
  VirtualTerminal(const VirtualTerminal&) = delete;
  VirtualTerminal& operator=(const VirtualTerminal&) = delete;

  void feed(std::string_view bytes);
  void resize(int rows, int columns);
  SeenCell cell(int row, int column) const;  // 1-based
  // A row as UTF-8, trailing blanks included.
  std::string rowText(int row) const;
  SeenCursor cursor() const;
  // The window title a program set (OSC 0 or 2); empty when none did.
  std::string title() const;
  // Keys as this terminal sends them (modifiers: Shift 1, Alt 2, Ctrl 4); the bytes are
  // collected with the replies.
  void pressFunctionKey(int number, int modifiers = 0);
  void pressCharacter(char32_t character, int modifiers = 0);
  // What the emulator sends back to the program (answers to queries).
  std::string takeReplies();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

std::string utf8(char32_t c);

}  // namespace calcmeter::testing
