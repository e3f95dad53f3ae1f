#pragma once
// The PC's glyphs on a terminal that is not in UTF-8: lines, corners and the checkerboard from
// the terminal's line-drawing set (the VT100's alternate characters, selected by ESC ( 0), the
// full block as a blank in reverse video, every other glyph as itself where it is ASCII or as
// an ASCII stand-in.
#include <cstdint>

namespace calcmeter {

enum class CharacterSet : std::uint8_t {
  either,       // shows the same in both sets: blanks, digits, capitals, most signs
  ascii,        // needs the ordinary set (ESC ( B)
  lineDrawing,  // needs the line-drawing set (ESC ( 0)
};

struct EightBitGlyph {
  char byte = ' ';
  CharacterSet set = CharacterSet::either;
  // Drawn with the cell's foreground and background swapped (SGR 7): the cell then shows its
  // foreground colour where the byte leaves it blank.
  bool reversed = false;
};

// The byte (0x20 to 0x7E) that draws a code, the set it must be drawn in, and whether in
// reverse video.
EightBitGlyph eightBitGlyph(std::uint8_t code);

}  // namespace calcmeter
