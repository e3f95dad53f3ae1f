// The renderer's output fed to a real terminal emulator: what the emulator shows must be the
// screen, cell by cell, whatever path the differences took.
#include "console/terminal_renderer.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "console/cp437.hpp"
#include "support/virtual_terminal.hpp"

namespace calcmeter {
namespace {

using testing::SeenCell;
using testing::VirtualTerminal;

// The palette index the terminal must show for a PC colour.
int terminalColour(int pcColour) {
  constexpr int ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return ansi[pcColour & 7] + (pcColour & 8);
}

// A renderer and an emulator of one size, joined.
struct Rig {
  explicit Rig(TerminalSize size = {}, CursorMoves moves = CursorMoves::cheapest)
      : terminal(size.rows, size.columns), renderer(-1, moves) {
    renderer.resize(size);
    terminal.feed(renderer.lastFrame());
  }
  void present() {
    renderer.present(screen);
    terminal.feed(renderer.lastFrame());
  }
  Screen screen;
  VirtualTerminal terminal;
  TerminalRenderer renderer;
};

// Every cell the terminal has room for shows the screen's glyph in explicit colours.
void expectShowsScreen(const Rig& rig, bool blinkVisible = true) {
  const TerminalSize size = rig.renderer.size();
  for (int row = 1; row <= std::min(size.rows, screenRows); ++row) {
    for (int column = 1; column <= std::min(size.columns, screenColumns); ++column) {
      const Cell& cell = rig.screen.cell(row, column);
      const SeenCell seen = rig.terminal.cell(row, column);
      SCOPED_TRACE(::testing::Message() << "row " << row << " column " << column);
      ASSERT_EQ(seen.glyph, cp437ToUnicode(cell.code));
      ASSERT_EQ(seen.background, terminalColour(backgroundOf(cell.attribute)));
      ASSERT_FALSE(seen.blink);  // blinking is drawn, never asked of the terminal
      const bool dark = blinks(cell.attribute) && !blinkVisible;
      if (cell.code != ' ' && cell.code != 0) {
        ASSERT_EQ(seen.foreground, dark ? seen.background : terminalColour(foregroundOf(cell.attribute)));
      }
    }
  }
}

TEST(TerminalRenderer, AllGlyphsInAllColours) {
  Rig rig;
  rig.screen.clearScreen();
  const std::string controls = "\a\t\n\v\f\r\x1c\x1d\x1e\x1f";
  for (int code = 0; code < 256; ++code) {
    if (controls.find(static_cast<char>(code)) != std::string::npos) continue;  // not glyphs
    rig.screen.setColor(code % 16, (code / 16) % 8);
    rig.screen.locate(1 + code / 16, 1 + (code % 16) * 3);
    rig.screen.printText(std::string(1, static_cast<char>(code)), false);
  }
  rig.present();
  expectShowsScreen(rig);
  EXPECT_EQ(rig.terminal.cell(1, 4).glyph, U'\u263A');
  EXPECT_EQ(rig.terminal.cell(12, 1 + 2 * 3).glyph, U'\u2593');
  EXPECT_EQ(rig.terminal.cell(12, 1 + 2 * 3).foreground, terminalColour(2));
}

TEST(TerminalRenderer, SendsOnlyWhatChanged) {
  Rig rig;
  rig.screen.setColor(7, 0);
  rig.screen.clearScreen();
  rig.screen.locate(5, 1);
  rig.screen.printText("Elapsed 12.5 seconds", false);
  rig.present();
  const std::uint64_t before = rig.renderer.bytesSent();
  rig.screen.locate(5, 9);
  rig.screen.printText("12.7", false);  // only the 7 differs
  rig.present();
  expectShowsScreen(rig);
  EXPECT_LE(rig.renderer.bytesSent() - before, 8u) << rig.renderer.lastFrame();
  rig.screen.locate(5, 9);
  rig.screen.printText("12.7", false);
  rig.present();
  EXPECT_EQ(rig.renderer.lastFrame(), "");
}

TEST(TerminalRenderer, ClearingInAnotherColourErasesEverything) {
  Rig rig;
  rig.screen.printText("some text", false);
  rig.present();
  rig.screen.setColor(0, 7);
  rig.screen.clearScreen();
  rig.present();
  expectShowsScreen(rig);
  EXPECT_LT(rig.renderer.lastFrame().size(), 20u);
  EXPECT_EQ(rig.terminal.cell(25, 80).background, 7);
}

TEST(TerminalRenderer, BlinkingCellsTurnDarkAndBack) {
  Rig rig;
  rig.screen.clearScreen();
  rig.screen.setColor(31, 1);
  rig.screen.printText("*", false);
  rig.screen.setColor(14, 1);
  rig.screen.printText("steady", false);
  rig.present();
  EXPECT_TRUE(rig.renderer.anyBlinking());
  rig.renderer.setBlinkVisible(false);
  rig.terminal.feed(rig.renderer.lastFrame());
  expectShowsScreen(rig, false);
  EXPECT_EQ(rig.terminal.cell(1, 1).foreground, 4);
  EXPECT_EQ(rig.terminal.cell(1, 2).foreground, 11);
  rig.renderer.setBlinkVisible(true);
  rig.terminal.feed(rig.renderer.lastFrame());
  EXPECT_EQ(rig.terminal.cell(1, 1).foreground, 15);
  rig.screen.locate(1, 1);
  rig.screen.printText("+", false);
  rig.present();
  EXPECT_FALSE(rig.renderer.anyBlinking());
}

TEST(TerminalRenderer, BellRingsTheTerminal) {
  Rig rig;
  rig.screen.printText("\a", false);
  rig.present();
  EXPECT_EQ(rig.renderer.lastFrame(), "\a");
}

TEST(TerminalRenderer, LargerTerminalShowsTheScreenTopLeftOnBlack) {
  Rig rig({30, 100});
  rig.screen.setColor(14, 1);
  rig.screen.clearScreen();
  rig.screen.locate(25, 79);
  rig.screen.printText("ab", false);
  rig.present();
  expectShowsScreen(rig);
  for (const auto& [row, column] : {std::pair{1, 81}, {25, 100}, {26, 1}, {30, 100}}) {
    EXPECT_EQ(rig.terminal.cell(row, column).background, 0) << row << "," << column;
  }
  EXPECT_EQ(rig.terminal.cell(1, 80).background, 4);
}

TEST(TerminalRenderer, SmallerTerminalShowsWhatFitsAndLosesNothing) {
  Rig small({20, 60});
  small.screen.clearScreen();
  for (int row = 1; row <= screenRows; ++row) {
    small.screen.locate(row, 1);
    small.screen.setColor(row % 16, row % 8);
    small.screen.printText(std::string(80, static_cast<char>('A' + row)), false);
  }
  small.present();
  expectShowsScreen(small);
  EXPECT_EQ(small.terminal.rowText(1), std::string(60, 'B'));  // nothing scrolled
  // Back to full size: a fresh terminal gets everything, rows and columns that did not fit too.
  VirtualTerminal full(25, 80);
  small.renderer.resize({25, 80});
  full.feed(small.renderer.lastFrame());
  EXPECT_EQ(full.rowText(25), std::string(80, 'Z'));
  EXPECT_EQ(full.cell(25, 80).foreground, terminalColour(25 % 16));
}

TEST(TerminalRenderer, RestoreShowsTheCursorAtTheConsolePosition) {
  Rig rig;
  rig.screen.setColor(14, 1);
  rig.screen.clearScreen();
  rig.present();
  rig.terminal.feed("\x1b[?25l");
  rig.terminal.feed(rig.renderer.restoreSequence(24, 14));
  EXPECT_EQ(rig.terminal.cursor().row, 24);
  EXPECT_EQ(rig.terminal.cursor().column, 14);
  EXPECT_TRUE(rig.terminal.cursor().visible);
  rig.terminal.feed("x");  // attributes reset: the terminal's defaults again
  EXPECT_EQ(rig.terminal.cell(24, 14).foreground, -1);
  rig.terminal.feed(rig.renderer.restoreSequence(3, pendingWrapColumn));
  EXPECT_EQ(rig.terminal.cursor().column, 80);
}

// Random console work, presented after each operation: the emulator must show the screen after
// every frame, whichever moves, erases, reprints and wraps the renderer chose, with either rule
// for the cursor moves.
TEST(TerminalRenderer, RandomWorkAlwaysShowsTheScreen) {
  for (const CursorMoves moves : {CursorMoves::cheapest, CursorMoves::plain}) {
    for (const TerminalSize size : {TerminalSize{25, 80}, TerminalSize{20, 60}, TerminalSize{30, 100}}) {
      SCOPED_TRACE(::testing::Message() << size.rows << "x" << size.columns
                                        << (moves == CursorMoves::plain ? " plain moves" : ""));
      Rig rig(size, moves);
      std::mt19937 random(20261223);
      auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
      for (int step = 0; step < 800; ++step) {
        switch (pick(0, 9)) {
          case 0: rig.screen.setColor(pick(0, 31), pick(0, 15)); break;
          case 1: if (pick(0, 20) == 0) rig.screen.clearScreen(); break;
          case 2: rig.screen.newLine(); break;
          case 3: {
            std::string text(static_cast<std::size_t>(pick(1, 12)), ' ');
            for (char& c : text) c = static_cast<char>(pick(0, 4) == 0 ? ' ' : pick(32, 255));
            rig.screen.printText(text, pick(0, 3) == 0);
            break;
          }
          case 4: rig.screen.printText(std::string(static_cast<std::size_t>(pick(1, 30)), ' '), false); break;
          case 5: rig.screen.writeChar(static_cast<std::uint8_t>(pick(0, 31))); break;
          default: rig.screen.locate(pick(1, 25), pick(1, 80)); rig.screen.printText(std::to_string(pick(0, 99999)), false); break;
        }
        rig.present();
        if (std::getenv("RENDER_TRACE")) std::fprintf(stderr, "step %d: %s\n", step, rig.renderer.lastFrame().c_str());
        if (pick(0, 50) == 0) {
          rig.renderer.setBlinkVisible(!rig.renderer.blinkVisible());
          rig.terminal.feed(rig.renderer.lastFrame());
        }
        ASSERT_NO_FATAL_FAILURE(expectShowsScreen(rig, rig.renderer.blinkVisible())) << "step " << step;
      }
    }
  }
}

}  // namespace
}  // namespace calcmeter
