#include "console/line_drawing.hpp"

#include <array>
#include <string_view>

namespace calcmeter {
namespace {

// ASCII stand-ins for the pictures of codes 0 to 31 and for codes 128 to 255: accented letters
// as their letter, signs as the nearest ASCII sign. Entries the line-drawing set has are
// replaced below.
//
// The shades and blocks must stay apart, because the pictures put them side by side in the same
// colours: the title's dark fill around boxes whose shadows are the light shade, and a full
// block as the rating's marker. The line-drawing set has only one shade, its checkerboard, which
// is the medium shade itself and the nearest to the dark one, so the fill keeps the texture it
// has in UTF-8. The light shade is ':', whose two dots stacked row over row make an even, sparse
// dot pattern like the PC's (a '.' sits on the baseline and leaves stripes between rows); being
// ASCII, it also needs no switch of character set beside the fill. The full block is a blank in
// reverse video, the one solid cell a VT100-class terminal draws, in the cell's own colours
// (reverse video, unlike a bright background, shows every one of the 16 foregrounds). The left
// and right half blocks are the brackets, whose strokes lie along the cell's left and right edge.
constexpr std::string_view lowStandIns = " oo****.ooomfdd*><|!PS-|^v><L-^v";
constexpr std::string_view highStandIns =
    "CueaaaaceeeiiiAA"  // 128
    "EaAooouuyOUcLYPf"  // 144
    "aiounNao?--%%!<>"  // 160
    ":###############"  // 176: the light shade, then shades and lines from the line-drawing set
    "################"  // 192
    "########### #[]#"  // 208: blocks from 219 on
    "aBGpSsutFTOd8pen"  // 224
    "=+><()/=o.. n2# "; // 240

// The line-drawing set's letters (VT100 special graphics) for the PC glyphs it has.
struct LineEntry {
  std::uint8_t code;
  char letter;
};
constexpr std::string_view boxLetters = "xuuukkuxkjjjkmvwtqnttmlvwtqnvvwwmmllnnjl";  // codes 179 to 218
constexpr LineEntry otherLines[] = {
    {177, 'a'}, {178, 'a'},              // the medium and dark shades: the one checkerboard the set has
    {220, 's'}, {223, 'o'},              // the lower and upper half blocks: the bars along the cell's edges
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
  table[219].reversed = true;  // the full block
  return table;
}

constexpr std::array<EightBitGlyph, 256> table = buildTable();
static_assert(lowStandIns.size() == 32 && highStandIns.size() == 128, "one stand-in per code");

}  // namespace

EightBitGlyph eightBitGlyph(std::uint8_t code) { return table[code]; }

}  // namespace calcmeter
