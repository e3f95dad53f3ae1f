/*
 * Assembles the title screen's boxes and credit codes from code page 437 bytes, one byte to a
 * column. The box lines are put together on first use and held in function-local statics, so the
 * returned references stay valid while the program runs. creditData makes a new string on each
 * call instead.
 */
#include "app/title_layout.hpp"

namespace calcmeter::title {
namespace {

using namespace glyph;

std::string repeat(int count, char c) { return std::string(static_cast<std::size_t>(count), c); }

std::string boxTop() { return repeat(4, darkShade) + doubleTopLeft + repeat(69, doubleHorizontal) + doubleTopRight; }
std::string boxBottom() {
  return repeat(4, darkShade) + doubleBottomLeft + repeat(69, doubleHorizontal) + doubleBottomRight + repeat(2, lightShade);
}
// `inside` must be 69 bytes, the width of the top and bottom edges, or the right side moves.
std::string boxInner(std::string_view inside) {
  return repeat(4, darkShade) + vertical + std::string(inside) + vertical + repeat(2, lightShade);
}
std::string boxShadow() { return repeat(6, darkShade) + repeat(71, lightShade); }

// Fills those 69 columns: a space, the left tee, six groups of ten lines and a tee (66), and a
// space.
std::string ruler() {
  std::string line = " ";
  line += leftTee;
  for (int tick = 0; tick < 6; ++tick) {
    line += repeat(10, horizontal);
    line += tick < 5 ? downTee : rightTee;
  }
  return line + " ";
}

}  // namespace

const std::array<std::string, 13>& boxLines() {
  static const std::array<std::string, 13> lines{
      boxTop(),
      boxInner("  Test 1                            Test 3                           "),
      boxInner("  Test 2                            Test 4                           "),
      boxBottom(),
      boxShadow(),
      "",
      boxTop(),
      boxInner(repeat(69, ' ')),
      boxInner(ruler()),
      boxInner(repeat(69, ' ')),
      boxBottom(),
      boxShadow(),
      "",
  };
  return lines;
}

const SmallBox& smallBox() {
  static const SmallBox box{
      doubleTopLeft + repeat(29, doubleHorizontal) + doubleTopRight,
      vertical + repeat(29, ' ') + vertical + repeat(2, lightShade),
      doubleBottomLeft + repeat(29, doubleHorizontal) + doubleBottomRight + repeat(2, lightShade),
      repeat(2, darkShade) + repeat(31, lightShade),
  };
  return box;
}

// Joins the codes with commas, so "Calc" becomes 67,97,108,99. The credit line must come first, as
// the screen reads 15 codes and then 16 from one list. The unsigned cast keeps codes above 127
// from turning negative.
std::string creditData() {
  std::string data;
  for (std::string_view line : {creditLine, noticeLine}) {
    for (char c : line) {
      if (!data.empty()) data += ',';
      data += std::to_string(static_cast<unsigned char>(c));
    }
  }
  return data;
}

}  // namespace calcmeter::title
