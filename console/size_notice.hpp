#pragma once
// What a terminal smaller than the screen shows over the part of the picture it has room for:
// the size the screen needs, the size the terminal has, and that F10 still quits. Drawn by the
// renderer only; the program's screen never holds it.
#include <array>
#include <cstdint>
#include <string>

#include "console/screen.hpp"

namespace calcmeter {

struct TerminalSize {
  int rows = screenRows;
  int columns = screenColumns;
};

class SizeNotice {
 public:
  // No notice: the terminal has room for the whole screen.
  SizeNotice() = default;
  explicit SizeNotice(TerminalSize size);

  bool shown() const { return count_ > 0; }
  // The character the notice puts in a terminal cell (1-based), or 0 where it leaves the picture.
  std::uint8_t codeAt(int row, int column) const {
    if (row < top_ || row >= top_ + count_ || column < left_ || column >= left_ + width_) return 0;
    return static_cast<std::uint8_t>(lines_[static_cast<std::size_t>(row - top_)][static_cast<std::size_t>(column - left_)]);
  }

  // White on red: nothing of the title screen looks like it.
  static constexpr int foreground = 15;
  static constexpr int background = 4;

 private:
  std::array<std::string, 5> lines_{};
  int count_ = 0;
  int width_ = 0;
  int top_ = 1;
  int left_ = 1;
};

}  // namespace calcmeter
