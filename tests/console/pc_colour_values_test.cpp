// The colours a true-colour terminal shows for the PC's 16 text colours, written out here rather
// than read from the renderer's table, so that a wrong entry in that table shows.
#include <gtest/gtest.h>

#include "console/render_style.hpp"
#include "console/terminal_renderer.hpp"
#include "support/virtual_terminal.hpp"

namespace calcmeter {
namespace {

// The PC's text colours as a colour monitor shows them; brown (6) is not dark yellow.
constexpr long pcRgb[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                            0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

TEST(PcColours, TrueColourTerminalShowsEachColourAsTheMonitorDid) {
  Screen screen;
  TerminalRenderer renderer(-1, {ColourMode::pc, GlyphSet::utf8});
  testing::VirtualTerminal terminal;
  renderer.resize({});
  // Colour c as the foreground in column c + 1, and as the background (0 to 7) in row 2.
  for (int colour = 0; colour < 16; ++colour) {
    screen.setColor(colour, (colour + 1) % 8);
    screen.locate(1, colour + 1);
    screen.printText("X", false);
    if (colour < 8) {
      screen.setColor(15, colour);
      screen.locate(2, colour + 1);
      screen.printText("X", false);
    }
  }
  renderer.present(screen);
  terminal.feed(renderer.lastFrame());
  for (int colour = 0; colour < 16; ++colour) {
    EXPECT_EQ(terminal.cell(1, colour + 1).foregroundRgb, pcRgb[colour]) << "foreground " << colour;
    if (colour < 8) {
      EXPECT_EQ(terminal.cell(2, colour + 1).backgroundRgb, pcRgb[colour]) << "background " << colour;
    }
  }
}

}  // namespace
}  // namespace calcmeter
