#include "console/line_drawing.hpp"

#include <array>
#include <string_view>

namespace calcmeter {
namespace {

// ASCII stand-ins for the pictures of codes 0 to 31 and for codes 128 to 255: accented letters
// as their letter, signs as the nearest ASCII sign. Entries the line-drawing set has are
// replaced below.
constexpr std::string_view lowStandIns = " oo****.ooomfdd*><|!PS-|^v><L-^v";
constexpr std::string_view highStandIns =
    "CueaaaaceeeiiiAA"  // 128
    "EaAooouuyOUcLYPf"  // 144
    "aiounNao?--%%!<>"  // 160
    "################"  // 176: shades and lines, all from the line-drawing set
    "################"  // 192
    "################"  // 208: blocks from 219 on
    "aBGpSsutFTOd8pen"  // 224
    "=+><()/=o.. n2# "; // 240

// The line-drawing set's letters (VT100 special graphics) for the PC glyphs it has.
struct LineEntry {
  std::uint8_t code;
  char letter;
};
constexpr std::string_view boxLetters = "xuuukkuxkjjjkmvwtqnttmlvwtqnvvwwmmllnnjl";  // codes 179 to 218
constexpr LineEntry otherLines[] = {
    {176, 'a'}, {177, 'a'}, {178, 'a'},  // the three shades: the one checkerboard the set has
    {4, '`'},                            // diamond
    {156, '}'},                          // pound sign
    {227, '{'},                          // pi
    {241, 'g'}, {242, 'z'}, {243, 'y'},  // plus-minus, greater-equal, less-equal
    {248, 'f'},                          // degree
    {249, '~'}, {250, '~'}, {7, '~'},    // centred dots
};

constexpr CharacterSet setOfAscii(char c) {
  // The line-drawing set replaces only 0x5F to 0x7E.
  return c >= 0x5F ? CharacterSet::ascii : CharacterSet::either;
}

constexpr std::array<EightBitGlyph, 256> buildTable() {
  std::array<EightBitGlyph, 256> table{};
  for (int code = 0; code < 256; ++code) {
    char c;
    if (code < 32) {
      c = lowStandIns[static_cast<std::size_t>(code)];
    } else if (code < 127) {
      c = static_cast<char>(code);
    } else if (code == 127) {
      c = '^';  // the house
    } else {
      c = highStandIns[static_cast<std::size_t>(code - 128)];
    }
    table[static_cast<std::size_t>(code)] = {c, setOfAscii(c)};
  }
  for (std::size_t i = 0; i < boxLetters.size(); ++i) table[179 + i] = {boxLetters[i], CharacterSet::lineDrawing};
  for (const LineEntry& entry : otherLines) table[entry.code] = {entry.letter, CharacterSet::lineDrawing};
  return table;
}

constexpr std::array<EightBitGlyph, 256> table = buildTable();
static_assert(lowStandIns.size() == 32 && highStandIns.size() == 128, "one stand-in per code");

}  // namespace

EightBitGlyph eightBitGlyph(std::uint8_t code) { return table[code]; }

}  // namespace calcmeter
