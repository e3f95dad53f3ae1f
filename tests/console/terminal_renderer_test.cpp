// The renderer's output fed to a real terminal emulator: what the emulator shows must be the
// screen, cell by cell, whatever path the differences took.
#include "console/terminal_renderer.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "console/cp437.hpp"
#include "console/line_drawing.hpp"
#include "console/render_style.hpp"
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

// A renderer and an emulator of one size and style, joined.
struct Rig {
  explicit Rig(TerminalSize size = {}, RenderStyle style = {}, CursorMoves moves = CursorMoves::cheapest)
      : terminal(size.rows, size.columns, style.glyphs == GlyphSet::utf8), renderer(-1, style, moves) {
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

const RenderStyle allStyles[] = {{ColourMode::palette, GlyphSet::utf8},
                                 {ColourMode::pc, GlyphSet::utf8},
                                 {ColourMode::palette, GlyphSet::lineDrawing},
                                 {ColourMode::pc, GlyphSet::lineDrawing}};

std::string nameOf(RenderStyle style) {
  return std::string(style.colours == ColourMode::pc ? "pc" : "palette") + (style.glyphs == GlyphSet::utf8 ? " utf8" : " lines");
}

// What a terminal without UTF-8 shows for a PC glyph: the line-drawing set's shapes, ASCII as
// itself, and for the rest some ASCII character. The full block is a blank in reverse video.
bool eightBitShows(std::uint8_t code, char32_t seen) {
  const char32_t pc = cp437ToUnicode(code);
  // Emulators differ in the shape they pick for a few: ≤ may show as ⩽.
  constexpr std::pair<std::u32string_view, std::u32string_view> shapes[] = {
      {U"─═", U"─"}, {U"│║", U"│"}, {U"┌╒╓╔", U"┌"}, {U"┐╕╖╗", U"┐"}, {U"└╘╙╚", U"└"}, {U"┘╛╜╝", U"┘"},
      {U"├╞╟╠", U"├"}, {U"┤╡╢╣", U"┤"}, {U"┬╤╥╦", U"┬"}, {U"┴╧╨╩", U"┴"}, {U"┼╪╫╬", U"┼"}, {U"▒▓", U"▒"},
      {U"░", U":"}, {U"█", U" "}, {U"▄", U"⎽"}, {U"▀", U"⎺"}, {U"▌", U"["}, {U"▐", U"]"},
      {U"♦", U"◆"}, {U"°", U"°"}, {U"±", U"±"}, {U"≤", U"≤⩽"}, {U"≥", U"≥⩾"}, {U"π", U"π"}, {U"£", U"£"},
      {U"·∙•", U"·"}};
  for (const auto& [from, to] : shapes) {
    if (from.find(pc) != std::u32string_view::npos) return to.find(seen) != std::u32string_view::npos;
  }
  if (pc >= 0x20 && pc < 0x7F) return seen == pc;
  return seen >= 0x20 && seen < 0x7F;
}

// The colour a terminal cell must have for a PC colour in the renderer's style.
void expectColour(const SeenCell& seen, int pcColour, bool foreground, RenderStyle style) {
  if (style.colours == ColourMode::palette) {
    ASSERT_EQ(foreground ? seen.foreground : seen.background, terminalColour(pcColour)) << (foreground ? "fg" : "bg");
  } else {
    ASSERT_EQ(foreground ? seen.foregroundRgb : seen.backgroundRgb, long{pcColourRgb[pcColour]}) << (foreground ? "fg" : "bg");
  }
}

// Every cell the terminal has room for shows the screen's glyph in explicit colours, or the
// size notice where it lies.
void expectShowsScreen(const Rig& rig, bool blinkVisible = true) {
  const TerminalSize size = rig.renderer.size();
  const RenderStyle style = rig.renderer.style();
  const SizeNotice notice(size);
  for (int row = 1; row <= std::min(size.rows, screenRows); ++row) {
    for (int column = 1; column <= std::min(size.columns, screenColumns); ++column) {
      const Cell& cell = rig.screen.cell(row, column);
      const SeenCell seen = rig.terminal.cell(row, column);
      SCOPED_TRACE(::testing::Message() << "row " << row << " column " << column);
      ASSERT_FALSE(seen.blink);  // blinking is drawn, never asked of the terminal
      if (const std::uint8_t code = notice.codeAt(row, column)) {
        ASSERT_EQ(seen.glyph, static_cast<char32_t>(code));
        ASSERT_NO_FATAL_FAILURE(expectColour(seen, SizeNotice::background, false, style));
        if (code != ' ') {
          ASSERT_NO_FATAL_FAILURE(expectColour(seen, SizeNotice::foreground, true, style));
        }
        continue;
      }
      const bool dark = blinks(cell.attribute) && !blinkVisible;
      if (style.glyphs == GlyphSet::utf8) {
        ASSERT_EQ(seen.glyph, cp437ToUnicode(cell.code));
      } else {
        ASSERT_TRUE(eightBitShows(cell.code, seen.glyph)) << int{cell.code} << " shows U+" << std::hex << static_cast<unsigned>(seen.glyph);
      }
      ASSERT_EQ(seen.reverse, style.glyphs == GlyphSet::lineDrawing && cell.code == 0xDB && !dark);
      ASSERT_NO_FATAL_FAILURE(expectColour(seen, backgroundOf(cell.attribute), false, style));
      if (cell.code != ' ' && cell.code != 0) {
        ASSERT_NO_FATAL_FAILURE(
            expectColour(seen, dark ? backgroundOf(cell.attribute) : foregroundOf(cell.attribute), true, style));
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

// A terminal of 30 x 100 shows black to the right of the screen and below it.
void expectBlackBeyondTheScreen(const Rig& rig) {
  for (const auto& [row, column] : {std::pair{1, 81}, {25, 100}, {26, 1}, {30, 100}}) {
    EXPECT_EQ(rig.terminal.cell(row, column).background, 0) << row << "," << column;
  }
}

// Between two changed cells the renderer may print the cells of the gap again rather than move
// the cursor over them, but only cells that look the same in its current colours.
TEST(TerminalRenderer, CellsReprintedInAGapKeepTheirOwnColours) {
  for (const RenderStyle style : allStyles) {
    SCOPED_TRACE(nameOf(style));
    Rig rig({}, style);
    rig.screen.setColor(7, 0);
    rig.screen.clearScreen();
    const struct {
      int foreground, background;
      const char* text;
    } runs[] = {{14, 1, "A"}, {10, 1, "bc"}, {14, 1, "D"}, {14, 2, "ef"}, {14, 1, "G"},
                {14, 1, "hi"}, {14, 1, "J"}, {14, 1, "\xDB\xDB"}, {14, 1, "K"}};
    rig.screen.locate(3, 1);
    for (const auto& run : runs) {
      rig.screen.setColor(run.foreground, run.background);
      rig.screen.printText(run.text, false);
    }
    rig.present();
    // The changed cells in 14 on 1: the gaps between them differ in foreground, in background,
    // not at all, and in being full blocks (in reverse video without UTF-8).
    rig.screen.setColor(14, 1);
    for (const int column : {1, 4, 7, 10, 13}) {
      rig.screen.locate(3, column);
      rig.screen.printText("X", false);
    }
    rig.present();
    expectShowsScreen(rig);
  }
}

// A clear in a colour other than black, alone in a frame, on a terminal larger than the screen:
// the picture's area takes the colour, the room beyond it stays black.
TEST(TerminalRenderer, ClearingInColourOnALargerTerminalPaintsOnlyThePicture) {
  Rig rig({30, 100});
  rig.screen.printText("some text", false);
  rig.present();
  rig.screen.setColor(14, 1);
  rig.screen.clearScreen();
  rig.present();
  expectShowsScreen(rig);
  expectBlackBeyondTheScreen(rig);
  EXPECT_EQ(rig.terminal.cell(25, 80).background, 4);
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
  expectBlackBeyondTheScreen(rig);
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

// The end leaves the picture and puts the cursor at the start of a row for the shell: below the
// screen where the terminal has one, otherwise on its last row.
TEST(TerminalRenderer, EndShowsTheCursorOnARowForTheShell) {
  struct Case {
    int rows;
    int cursorRow;
  };
  for (const Case c : {Case{25, 25}, Case{30, 26}, Case{20, 20}}) {
    SCOPED_TRACE(c.rows);
    Rig rig({c.rows, 80});
    rig.screen.setColor(14, 1);
    rig.screen.clearScreen();
    rig.screen.locate(24, 14);
    rig.screen.printText("Z", false);
    rig.present();
    rig.terminal.feed("\x1b[?25l");
    rig.terminal.feed(rig.renderer.endSequence());
    EXPECT_EQ(rig.terminal.cursor().row, c.cursorRow);
    EXPECT_EQ(rig.terminal.cursor().column, 1);
    EXPECT_TRUE(rig.terminal.cursor().visible);
    rig.terminal.feed("x");  // attributes reset: the terminal's defaults again
    EXPECT_EQ(rig.terminal.cell(c.cursorRow, 1).foreground, -1);
    if (c.rows >= 24) {
      EXPECT_EQ(rig.terminal.cell(24, 14).glyph, U'Z');
    }
  }
}

// Random console work, presented after each operation: the emulator must show the screen after
// every frame, whichever moves, erases, reprints and wraps the renderer chose, with either rule
// for the cursor moves.
TEST(TerminalRenderer, RandomWorkAlwaysShowsTheScreen) {
  struct Case {
    RenderStyle style;
    CursorMoves moves;
    TerminalSize size;
  };
  // Both cursor rules at every size in the first style; the others change only colours and
  // glyphs, so two sizes do for them.
  std::vector<Case> cases;
  for (const CursorMoves moves : {CursorMoves::cheapest, CursorMoves::plain}) {
    for (const TerminalSize size : {TerminalSize{25, 80}, TerminalSize{20, 60}, TerminalSize{30, 100}, TerminalSize{12, 40}}) {
      cases.push_back({allStyles[0], moves, size});
    }
  }
  for (const RenderStyle style : allStyles) {
    if (style == allStyles[0]) continue;
    for (const TerminalSize size : {TerminalSize{25, 80}, TerminalSize{12, 40}}) cases.push_back({style, CursorMoves::cheapest, size});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.size.rows << "x" << c.size.columns << " " << nameOf(c.style)
                                      << (c.moves == CursorMoves::plain ? " plain moves" : ""));
    Rig rig(c.size, c.style, c.moves);
    std::mt19937 random(20261223);
    auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    for (int step = 0; step < 800; ++step) {
      switch (pick(0, 9)) {
        case 0: rig.screen.setColor(pick(0, 31), pick(0, 15)); break;
        case 1: if (pick(0, 20) == 0) rig.screen.clearScreen(); break;
        case 2: rig.screen.newLine(); break;
        case 3: {
          std::string text(static_cast<std::size_t>(pick(1, 12)), ' ');
          for (char& ch : text) ch = static_cast<char>(pick(0, 4) == 0 ? ' ' : pick(32, 255));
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

}  // namespace
}  // namespace calcmeter

namespace calcmeter {
namespace {

TEST(RenderStyle, ColourtermAndTheOverrideChooseTheColoursTheLocaleTheGlyphs) {
  struct Case {
    std::string_view colorterm;
    std::optional<std::string_view> override;
    std::string_view codeset;
    RenderStyle style;
  };
  const Case cases[] = {
      {"", std::nullopt, "UTF-8", {ColourMode::palette, GlyphSet::utf8}},
      {"truecolor", std::nullopt, "UTF-8", {ColourMode::pc, GlyphSet::utf8}},
      {"24bit", std::nullopt, "utf8", {ColourMode::pc, GlyphSet::utf8}},
      {"256color", std::nullopt, "UTF-8", {ColourMode::palette, GlyphSet::utf8}},
      {"truecolor", "palette", "UTF-8", {ColourMode::palette, GlyphSet::utf8}},
      {"", "pc", "UTF-8", {ColourMode::pc, GlyphSet::utf8}},
      {"truecolor", "", "UTF-8", {ColourMode::pc, GlyphSet::utf8}},  // an unknown override changes nothing
      {"", std::nullopt, "ANSI_X3.4-1968", {ColourMode::palette, GlyphSet::lineDrawing}},
      {"", std::nullopt, "ISO-8859-1", {ColourMode::palette, GlyphSet::lineDrawing}},
      {"truecolor", std::nullopt, "ISO-8859-15", {ColourMode::pc, GlyphSet::lineDrawing}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(chooseRenderStyle(c.colorterm, c.override, c.codeset), c.style)
        << c.colorterm << " / " << c.override.value_or("(none)") << " / " << c.codeset;
  }
}

TEST(RenderStyle, LocaleCodesetIsTheUsersWithoutChangingTheProgramsLocale) {
  const auto codesetWith = [](const char* lcAll) {
    const char* saved = std::getenv("LC_ALL");
    const std::string before = saved ? saved : "";
    setenv("LC_ALL", lcAll, 1);
    std::string codeset = localeCodeset();
    if (saved) {
      setenv("LC_ALL", before.c_str(), 1);
    } else {
      unsetenv("LC_ALL");
    }
    return codeset;
  };
  EXPECT_EQ(codesetWith("C.UTF-8"), "UTF-8");
  EXPECT_EQ(codesetWith("C"), "ANSI_X3.4-1968");
  // Not installed here: the name still tells the terminal's character set.
  EXPECT_EQ(codesetWith("xx_YY.ISO-8859-1"), "ISO-8859-1");
  EXPECT_EQ(codesetWith("xx_YY.UTF-8@euro"), "UTF-8");
}

// Bytes sent for one drawing in each colour mode: RGB costs more per colour change, but a
// colour is still sent only where it changes.
TEST(TerminalRenderer, PcColoursAreSentAsRgbAndOnlyWhereTheyChange) {
  Rig palette({25, 80}, {ColourMode::palette, GlyphSet::utf8});
  Rig pc({25, 80}, {ColourMode::pc, GlyphSet::utf8});
  for (Rig* rig : {&palette, &pc}) {
    rig->screen.setColor(14, 1);
    rig->screen.clearScreen();
    rig->screen.printText("yellow on blue", false);
    rig->screen.setColor(15, 1);
    rig->screen.printText(" white", false);
    rig->present();
    expectShowsScreen(*rig);
  }
  EXPECT_NE(pc.renderer.lastFrame().find("38;2;255;255;85;48;2;0;0;170m"), std::string::npos)
      << pc.renderer.lastFrame();
  EXPECT_NE(pc.renderer.lastFrame().find("\x1b[38;2;255;255;255m"), std::string::npos) << pc.renderer.lastFrame();
  EXPECT_EQ(palette.renderer.lastFrame().find("38;2"), std::string::npos);
  EXPECT_NE(palette.renderer.lastFrame().find("\x1b[97m"), std::string::npos) << palette.renderer.lastFrame();
}

TEST(LineDrawing, EveryCodeIsOnePrintableAsciiByte) {
  for (int code = 0; code < 256; ++code) {
    const EightBitGlyph glyph = eightBitGlyph(static_cast<std::uint8_t>(code));
    EXPECT_GE(glyph.byte, 0x20) << code;
    EXPECT_LE(glyph.byte, 0x7E) << code;
    // The line-drawing set replaces 0x5F to 0x7E only: below, both sets show the same.
    if (glyph.byte < 0x5F) {
      EXPECT_EQ(glyph.set, CharacterSet::either) << code;
    }
  }
  EXPECT_EQ(eightBitGlyph('A').set, CharacterSet::either);
  EXPECT_EQ(eightBitGlyph('a').set, CharacterSet::ascii);
  EXPECT_EQ(eightBitGlyph(0xCD).byte, 'q');  // the double line as the single one
  EXPECT_EQ(eightBitGlyph(0xCD).set, CharacterSet::lineDrawing);
  EXPECT_EQ(eightBitGlyph(0x82).byte, 'e');  // e acute
}

// The title screen's parts in a terminal without UTF-8, each as it must look there: the dark fill,
// the boxes' light shadows beside it, and the rating's blinking marker on the ruler, in both
// colour modes.
class EightBitTitle : public ::testing::TestWithParam<ColourMode> {
 protected:
  EightBitTitle() : rig({25, 80}, {GetParam(), GlyphSet::lineDrawing}) {
    rig.screen.setColor(7, 1);
    rig.screen.clearScreen();
    rig.screen.setColor(7, 0);
    for (int row = 1; row <= 24; ++row) {
      rig.screen.locate(row, 1);
      rig.screen.printText(std::string(80, '\xB2'), false);
    }
    rig.screen.locate(8, 1);
    rig.screen.printText(std::string(6, '\xB2') + std::string(71, '\xB0'), false);
    // Inside a box: the marker with a long run of blanks on either side, then the other shades
    // and blocks.
    rig.screen.locate(11, 5);
    rig.screen.printText(std::string(20, ' '), false);
    rig.screen.setColor(31);
    rig.screen.printText("\xDB", false);
    rig.screen.setColor(7);
    rig.screen.printText(std::string(20, ' ') + "\xB1\xDC\xDD\xDE\xDF", false);
    rig.present();
  }
  static constexpr std::pair<int, int> fill{9, 40}, shadow{8, 40}, marker{11, 25};
  Rig rig;
};

TEST_P(EightBitTitle, ShadesAndBlocksHaveTheirStandIns) {
  expectShowsScreen(rig);
  const struct {
    int row, column;
    char32_t glyph;
    bool reverse;
  } expected[] = {
      {fill.first, fill.second, U'▒', false},        // dark shade: the checkerboard
      {shadow.first, shadow.second, U':', false},    // light shade
      {marker.first, marker.second, U' ', true},     // full block: a blank in reverse video
      {11, 46, U'▒', false},                         // medium shade: the checkerboard
      {11, 47, U'⎽', false}, {11, 48, U'[', false},  // lower and left half blocks
      {11, 49, U']', false}, {11, 50, U'⎺', false},  // right and upper half blocks
  };
  for (const auto& e : expected) {
    const SeenCell seen = rig.terminal.cell(e.row, e.column);
    EXPECT_EQ(seen.glyph, e.glyph) << e.row << "," << e.column << " shows U+" << std::hex << static_cast<unsigned>(seen.glyph);
    EXPECT_EQ(seen.reverse, e.reverse) << e.row << "," << e.column;
  }
}

// Fill, shadow and marker differ in what a user sees: the glyph drawn, and the colours of its
// strokes and of the rest of the cell once reverse video has swapped them.
TEST_P(EightBitTitle, FillShadowAndMarkerLookDifferent) {
  const auto looks = [&](std::pair<int, int> at) {
    const SeenCell seen = rig.terminal.cell(at.first, at.second);
    const long foreground = seen.foreground == -2 ? seen.foregroundRgb : seen.foreground;
    const long background = seen.background == -2 ? seen.backgroundRgb : seen.background;
    const bool inked = seen.glyph != U' ';
    return std::tuple{inked ? seen.glyph : U' ', inked ? (seen.reverse ? background : foreground) : -1,
                      seen.reverse ? foreground : background};
  };
  EXPECT_NE(looks(fill), looks(shadow));
  EXPECT_NE(looks(fill), looks(marker));
  EXPECT_NE(looks(shadow), looks(marker));
  // In its dark phase the marker is a blank on the box's black, still unlike the fill and shadow.
  rig.renderer.setBlinkVisible(false);
  rig.terminal.feed(rig.renderer.lastFrame());
  expectShowsScreen(rig, false);
  EXPECT_NE(looks(fill), looks(marker));
  EXPECT_NE(looks(shadow), looks(marker));
}

INSTANTIATE_TEST_SUITE_P(BothColourModes, EightBitTitle, ::testing::Values(ColourMode::palette, ColourMode::pc));

// Letters after lines go back to the ordinary set, and the restore leaves it selected.
TEST(TerminalRenderer, LineDrawingSwitchesSetsOnlyWhereNeeded) {
  Rig rig({25, 80}, {ColourMode::palette, GlyphSet::lineDrawing});
  rig.screen.clearScreen();
  rig.screen.printText("\xC4\xC4\xC4" "ab\xC4" "CD", false);
  rig.present();
  expectShowsScreen(rig);
  const std::string& frame = rig.renderer.lastFrame();
  EXPECT_NE(frame.find("\x1b(0qqq\x1b(Bab\x1b(0qCD"), std::string::npos) << frame;
  rig.terminal.feed(rig.renderer.endSequence());
  rig.terminal.feed("q");
  EXPECT_EQ(rig.terminal.cell(25, 1).glyph, U'q');
}

}  // namespace
}  // namespace calcmeter
