// The whole program as a user sees it: the real executable on a pseudo-terminal read by a
// terminal emulator, with a time of day the tests set.
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <array>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench/kernel_chains.hpp"
#include "bench/rating_scale.hpp"
#include "console/size_notice.hpp"
#include "numbers/number_format.hpp"
#include "support/program_launch.hpp"
#include "support/program_screen.hpp"
#include "support/pty_program.hpp"
#include "support/sanitizer.hpp"
#include "float/engine.hpp"
#include "float/soft_path.hpp"
#include "float/x87_path.hpp"
#include "support/child_process.hpp"

namespace calcmeter {
namespace {

using namespace std::chrono_literals;
using testing::PtyOptions;
using testing::PtyProgram;
using testing::PtyResult;

constexpr auto limit = 10s;
std::vector<std::string> clockAt(const std::string& time, bool frozen = true) {
  std::vector<std::string> environment{"CALCMETER_TEST_CLOCK=" + time};
  if (frozen) environment.push_back("CALCMETER_TEST_CLOCK_FROZEN=1");
  return environment;
}

// The PC's colour numbers as the terminal's palette numbers (blue and red, cyan and brown swap).
int paletteOf(int pc) {
  static constexpr int ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return ansi[pc & 7] + (pc & 8);
}

class Program : public ::testing::Test {
 public:
  void start(std::vector<std::string> environment, PtyOptions options = {}) {
    options.environment = std::move(environment);
    program_ = std::make_unique<PtyProgram>(CALCMETER_TEST_CLOCK_PROGRAM, std::vector<std::string>{}, options);
  }
  PtyProgram& program() { return *program_; }
  std::string row(int r) { return program_->terminal().rowText(r); }
  bool rowHas(int r, const std::string& text) { return row(r).find(text) != std::string::npos; }

  bool titleShown() { return testing::titleShown(*program_); }
  bool infoShown() { return testing::infoShown(*program_); }
  bool runEnded() { return rowHas(17, " seconds  ") && (rowHas(13, "253!!") || rowHas(13, "XT") || rowHas(12, "\u2588")); }

  void waitFor(bool (Program::*shown)(), const char* what) {
    ASSERT_TRUE(program_->waitUntil([&] { return (this->*shown)(); }, limit)) << what << "\n" << screen();
  }
  // Lets the program act on what it was sent; with a frozen clock an idle program writes nothing.
  std::size_t settle() {
    program_->pump(300ms);
    return program_->written().size();
  }
  std::string screen() {
    std::string all;
    for (int r = 1; r <= 25; ++r) all += row(r) + "\n";
    return all;
  }

 private:
  std::unique_ptr<PtyProgram> program_;
};

// The title screen at 1:05 pm on 12-23-2026, written out from its layout rules: the glyph of
// every cell, and its colours by a letter each (see `colourOf`). Independent of the program's
// own constants, so that a wrong glyph, place or colour there shows here.
constexpr std::u32string_view darkRow = U"▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓";

constexpr std::array<std::u32string_view, 25> titleGlyphs{
    U" 1:05 pm ▓▓▓▓▓▓▓▓▓▓▓ F(1) BEGIN    F(2) INFO    F(10) QUIT ▓▓▓▓▓▓▓▓▓▓ 12-23-2026",
    darkRow,
    darkRow,
    U"▓▓▓▓╒═════════════════════════════════════════════════════════════════════╕▓▓▓▓▓",
    U"▓▓▓▓│  Test 1                            Test 3                           │░░▓▓▓",
    U"▓▓▓▓│  Test 2                            Test 4                           │░░▓▓▓",
    U"▓▓▓▓╘═════════════════════════════════════════════════════════════════════╛░░▓▓▓",
    U"▓▓▓▓▓▓░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░▓▓▓",
    darkRow,
    U"▓▓▓▓╒═════════════════════════════════════════════════════════════════════╕▓▓▓▓▓",
    U"▓▓▓▓│                                                                     │░░▓▓▓",
    U"▓▓▓▓│ ├──────────┬──────────┬──────────┬──────────┬──────────┬──────────┤ │░░▓▓▓",
    U"▓▓▓▓│                                                                     │░░▓▓▓",
    U"▓▓▓▓╘═════════════════════════════════════════════════════════════════════╛░░▓▓▓",
    U"▓▓▓▓▓▓░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░▓▓▓",
    darkRow,
    U"▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓╒═════════════════════════════╕▓▓▓▓▓",
    U"▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓│       Calcmeter Works       │░░▓▓▓",
    U"▓▓▓▓╒═════════════════════════════╕▓▓▓▓▓▓▓▓▓│       7 Abacus Row          │░░▓▓▓",
    U"▓▓▓▓│    Calcmeter Version 4.2    │░░▓▓▓▓▓▓▓│       Numbertown            │░░▓▓▓",
    U"▓▓▓▓│ Supports 8087 287 387 i486  │░░▓▓▓▓▓▓▓│                 40750       │░░▓▓▓",
    U"▓▓▓▓╘═════════════════════════════╛░░▓▓▓▓▓▓▓╘═════════════════════════════╛░░▓▓▓",
    U"▓▓▓▓▓▓░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░▓▓▓▓▓▓▓▓▓░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░▓▓▓",
    U"▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓Share it freely!▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    U"                                                                                ",
};
// An empty row is light grey on black throughout.
constexpr std::array<std::string_view, 25> titleColours{
    "YYYYYYYYY...........WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW..........YYYYYYYYYYY",
    {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},  // rows 2 to 17
    "....................................................WWWWWWWWWWWWWWW.............",
    "....................................................WWWWWWWWWWWW................",
    ".........YYYYYYYYYYYYYYYYYYYYY......................WWWWWWWWWW..................",
    "......CCCCCCCCCCCCCCCCCCCCCCCCCC..............................WWWWW.............",
    {}, {},
    "................................NNNNNNNNNNNNNNNN................................",
    {},
};

struct Colours {
  int foreground, background;
};

// '.' light grey on black, 'W' white, 'Y' yellow, 'C' light cyan (all on black), 'N' black on
// light grey.
Colours colourOf(char letter) {
  switch (letter) {
    case 'W': return {15, 0};
    case 'Y': return {14, 0};
    case 'C': return {11, 0};
    case 'N': return {0, 7};
    default: return {7, 0};
  }
}

std::string utf8Of(std::u32string_view glyphs) {
  std::string text;
  for (char32_t glyph : glyphs) text += testing::utf8(glyph);
  return text;
}

// Every cell of the title screen as the fixture has it, the first ten differences reported.
void expectTitleScreen(const testing::VirtualTerminal& terminal) {
  int mismatches = 0;
  for (int r = 1; r <= 25 && mismatches < 10; ++r) {
    for (int c = 1; c <= 80 && mismatches < 10; ++c) {
      const char32_t glyph = titleGlyphs[r - 1][c - 1];
      const std::string_view colours = titleColours[r - 1];
      const Colours want = colourOf(colours.empty() ? '.' : colours[c - 1]);
      const auto seen = terminal.cell(r, c);
      // A blank shows no foreground, so only its background counts.
      const bool same = seen.glyph == glyph && seen.background == paletteOf(want.background) &&
                        (glyph == U' ' || seen.foreground == paletteOf(want.foreground));
      if (!same) {
        ++mismatches;
        ADD_FAILURE() << "row " << r << " column " << c << ": glyph U+" << std::hex << static_cast<unsigned>(seen.glyph)
                      << " colours " << std::dec << seen.foreground << "/" << seen.background << ", expected U+"
                      << std::hex << static_cast<unsigned>(glyph) << " colours " << std::dec
                      << paletteOf(want.foreground) << "/" << paletteOf(want.background);
      }
    }
  }
}

TEST_F(Program, TitleScreenCellByCellAndColourByColour) {
  start(clockAt("13:05:00.00"));
  waitFor(&Program::titleShown, "title screen");
  settle();
  expectTitleScreen(program().terminal());
}

// COLORTERM=truecolor or 24bit: the PC's own colours in RGB; CALCMETER_COLORS overrides.
TEST_F(Program, ColoursArePcRgbWhereTheTerminalHasTrueColourOrTheUserAsks) {
  struct Case {
    const char* colorterm;
    const char* override;
    bool pc;
  };
  for (const Case c : {Case{nullptr, nullptr, false}, Case{"truecolor", nullptr, true}, Case{"24bit", nullptr, true},
                       Case{"256color", nullptr, false}, Case{"truecolor", "palette", false}, Case{nullptr, "pc", true},
                       Case{"truecolor", "bogus", true}}) {
    SCOPED_TRACE(::testing::Message() << (c.colorterm ? c.colorterm : "-") << " / " << (c.override ? c.override : "-"));
    std::vector<std::string> environment = clockAt("13:05:00.00");
    if (c.colorterm) environment.push_back(std::string("COLORTERM=") + c.colorterm);
    if (c.override) environment.push_back(std::string("CALCMETER_COLORS=") + c.override);
    start(environment);
    waitFor(&Program::titleShown, "title screen");
    settle();
    const auto fill = program().terminal().cell(2, 1);      // the dark shade, light grey on black
    const auto version = program().terminal().cell(20, 10);  // yellow on black
    const auto notice = program().terminal().cell(24, 33);   // black on light grey
    const bool rgbSent = program().written().find("38;2;") != std::string::npos;
    EXPECT_EQ(rgbSent, c.pc);
    if (c.pc) {
      EXPECT_EQ(fill.foregroundRgb, 0xAAAAAA);
      EXPECT_EQ(fill.backgroundRgb, 0x000000);
      EXPECT_EQ(version.foregroundRgb, 0xFFFF55);
      EXPECT_EQ(notice.backgroundRgb, 0xAAAAAA);
      EXPECT_EQ(program().written().find("\x1b[0;37;40m"), std::string::npos);
    } else {
      EXPECT_EQ(fill.foreground, 7);
      EXPECT_EQ(fill.foregroundRgb, -1);
      EXPECT_EQ(version.foreground, paletteOf(14));
      EXPECT_EQ(notice.background, 7);
    }
    program().pressFunctionKey(10);
    EXPECT_EQ(program().finish(limit).exitCode, 0);
  }
}

// At 40 x 12 the notice stands over the part of the title screen that shows; at 80 x 25 the
// whole title screen comes back, cell by cell, as if the terminal had never been small.
TEST_F(Program, SmallTerminalShowsTheSizeNoticeUntilItIsLargeEnough) {
  PtyOptions options;
  options.rows = 12;
  options.columns = 40;
  start(clockAt("13:05:00.00"), options);
  const auto noticeShown = [&] { return rowHas(6, "This terminal is 40 x 12."); };
  ASSERT_TRUE(program().waitUntil(noticeShown, limit)) << screen();
  settle();
  EXPECT_NE(row(5).find(" Calcmeter needs 80 x 25."), std::string::npos) << screen();
  EXPECT_NE(row(7).find(" F10 still quits."), std::string::npos) << screen();
  EXPECT_EQ(program().terminal().cell(6, 8).background, paletteOf(SizeNotice::background));
  // Around it, the picture as far as it shows: the clock, the fill, the menu's start.
  EXPECT_TRUE(row(1).starts_with(" 1:05 pm ")) << screen();
  EXPECT_NE(row(1).find("F(1) BEGIN"), std::string::npos) << screen();
  EXPECT_EQ(program().terminal().cell(10, 1).glyph, U'\u2593');
  program().resize(25, 80);
  ASSERT_TRUE(program().waitUntil([&] { return titleShown() && !rowHas(6, "This terminal"); }, limit)) << screen();
  settle();
  expectTitleScreen(program().terminal());
  program().resize(12, 40);
  ASSERT_TRUE(program().waitUntil(noticeShown, limit)) << screen();
  program().pressFunctionKey(10);  // F10 still quits
  EXPECT_EQ(program().finish(limit).exitCode, 0);
}

// A locale that is not UTF-8, in a terminal that is not: lines, corners and shades come from the
// terminal's line-drawing set, nothing but ASCII is sent, and the ordinary set is back at the end.
TEST_F(Program, NonUtf8LocaleDrawsWithTheLineDrawingSet) {
  PtyOptions options;
  options.utf8 = false;
  start(clockAt("13:05:00.00"), options);
  waitFor(&Program::titleShown, "title screen");
  settle();
  const std::string& sent = program().written();
  EXPECT_TRUE(std::none_of(sent.begin(), sent.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }));
  EXPECT_NE(sent.find("\x1b(0"), std::string::npos);
  // The values box's top edge (4 dark shades, then the double-line corner and edge) and the
  // menu bar.
  EXPECT_EQ(row(4).substr(0, std::string("▒▒▒▒┌──").size()), "▒▒▒▒┌──") << screen();
  EXPECT_NE(row(4).find("─┐"), std::string::npos) << screen();
  EXPECT_NE(row(5).find("│  Test 1"), std::string::npos) << screen();
  EXPECT_NE(row(1).find(" F(1) BEGIN    F(2) INFO    F(10) QUIT "), std::string::npos) << screen();
  EXPECT_NE(row(12).find("├──────────┬"), std::string::npos) << screen();
  program().pressFunctionKey(10);
  EXPECT_EQ(program().finish(limit).exitCode, 0);
  // After the end, text typed at the shell is letters again, not lines.
  program().terminal().feed("qx");
  EXPECT_EQ(program().terminal().cell(25, 1).glyph, U'q');
}

// The values box after a run: the last of the kernel's 199 writes of each value, each over what
// the writes before it left, so a shorter number leaves the tail of a longer one.
template <class Path>
std::array<std::string, 2> expectedValuesBox(EnginePath path) {
  std::array<std::u32string, 2> rows{std::u32string(titleGlyphs[4]), std::u32string(titleGlyphs[5])};
  const auto write = [&](int r, int column, auto value) {
    const NumberText item = numberItem(value);
    const std::string_view text = item.view();
    rows[r].replace(static_cast<std::size_t>(column - 1), text.size(), std::u32string(text.begin(), text.end()));
  };
  prepareEnginePath(path);
  resetEngine();
  for (std::int16_t k = 2; k <= 200; ++k) {
    const KernelValues v = kernelStep<Path>(k);
    write(0, 15, k);
    write(0, 20, v.x);
    write(1, 15, k);
    write(1, 20, v.test2);
    write(0, 49, k);
    write(0, 54, v.y);
    write(1, 49, k);
    write(1, 54, v.test4);
  }
  stopEngine();
  return {utf8Of(rows[0]), utf8Of(rows[1])};
}

TEST_F(Program, ValuesBoxAfterARunHoldsTheKernelsWritesOnBothPaths) {
  struct Case {
    std::vector<std::string> environment;
    std::array<std::string, 2> rows;
  };
  const Case cases[] = {
#ifdef CALCMETER_HAS_X87
      {{}, expectedValuesBox<X87Path>(EnginePath::coprocessor)},
#else
      // Without an x87 unit the emulation runs with or without NO87.
      {{}, expectedValuesBox<SoftPath>(EnginePath::emulation)},
#endif
      {{"NO87=OFF"}, expectedValuesBox<SoftPath>(EnginePath::emulation)},
  };
  for (const Case& c : cases) {
    auto environment = clockAt("10:00:00.00", false);
    environment.insert(environment.end(), c.environment.begin(), c.environment.end());
    start(environment);
    waitFor(&Program::titleShown, "title screen");
    program().pressFunctionKey(1);
    waitFor(&Program::runEnded, "end of the run");
    EXPECT_EQ(row(5), c.rows[0]) << (c.environment.empty() ? "x87" : "emulation");
    EXPECT_EQ(row(6), c.rows[1]) << (c.environment.empty() ? "x87" : "emulation");
    EXPECT_EQ(program().terminal().cell(5, 21).foreground, paletteOf(11));
    program().pressFunctionKey(10);
    EXPECT_EQ(program().finish(limit).exitCode, 0);
  }
}

TEST_F(Program, ClockLineShowsTwelveHourTimeAndTheDate) {
  const struct {
    const char* time;
    const char* shown;
  } cases[] = {
      {"00:30:00.00", "12:30 am "}, {"12:00:00.00", "12:00 pm "}, {"13:05:00.00", " 1:05 pm "},
      {"09:59:59.50", "10:00 am "}, {"09:59:59.49", " 9:59 am "}, {"23:59:59.60", "12:00 pm "},
  };
  for (const auto& c : cases) {
    start(clockAt(c.time));
    waitFor(&Program::titleShown, c.time);
    settle();
    EXPECT_EQ(row(1).substr(0, std::string(c.shown).size()), c.shown) << c.time;
    EXPECT_TRUE(row(1).ends_with(" 12-23-2026")) << row(1);
    program().pressFunctionKey(10);
    program().finish(limit);
  }
}

TEST_F(Program, RunShorterThanAClockStepShowsZeroAndTheFastMessage) {
  start(clockAt("10:00:00.00"));
  waitFor(&Program::titleShown, "title screen");
  program().pressFunctionKey(1);
  waitFor(&Program::runEnded, "end of the run");
  EXPECT_EQ(row(17).substr(0, 12 * 3), utf8Of(titleGlyphs[16].substr(0, 12)));
  EXPECT_TRUE(rowHas(17, "  0.00 seconds  "));
  EXPECT_FALSE(rowHas(11, "Faster than"));
  EXPECT_TRUE(rowHas(13, "I didn't think a machine could be this fast!  Graph ends at 253!!"));
  EXPECT_TRUE(program().running());
  program().pressFunctionKey(10);
  EXPECT_EQ(program().finish(limit).exitCode, 0);
}

// With the clock running fast, a run measures a time the scale can show: the factor on row 11,
// its band's labels on row 13 and the blinking marker on the ruler must agree.
TEST_F(Program, RatingShowsTheFactorsBandAndABlinkingMarkerWhereTheFactorLies) {
  auto environment = clockAt("10:00:00.00", false);
  environment.push_back("CALCMETER_TEST_CLOCK_RATE=4000");
  start(environment);
  waitFor(&Program::titleShown, "title screen");
  program().pressFunctionKey(1);
  waitFor(&Program::runEnded, "end of the run");
  const std::string sentence = "Faster than the 4.77mhz XT without an 8087 by a factor of ";
  const std::string row11 = row(11);
  const auto at = row11.find(sentence);
  ASSERT_NE(at, std::string::npos) << screen();
  const double factor = std::stod(row11.substr(at + sentence.size()));
  if (factor < 1 || factor > 253) GTEST_SKIP() << "factor " << factor << " is off the scale on this machine";
  int band = 0;
  while (!(band == 0 ? factor >= 1 : factor > bandBase(band)) || factor > bandBase(band) + 6) ++band;
  EXPECT_TRUE(rowHas(13, bandLabelLine(bandBase(band)))) << factor << "\n" << screen();
  const int column = 7 + std::min(66, static_cast<int>(std::floor((factor - bandBase(band)) * 67 / 6)));
  // The marker blinks: over a few phases it shows bright white and, in between, its background.
  bool shown = false, hidden = false;
  for (int look = 0; look < 30 && !(shown && hidden); ++look) {
    program().pump(std::chrono::milliseconds(40));
    const auto marker = program().terminal().cell(12, column);
    ASSERT_EQ(marker.glyph, U'\u2588') << "factor " << factor << ", column " << column << "\n" << screen();
    shown = shown || marker.foreground == paletteOf(15);
    hidden = hidden || marker.foreground == marker.background;
  }
  EXPECT_TRUE(shown && hidden) << "shown " << shown << ", hidden " << hidden;
}

// Ctrl+P sends what the program writes to the print spooler (a stand-in `lp` here) as one job.
TEST_F(Program, PrinterEchoKeySendsTheRunToTheSpoolerAsOneJob) {
  const std::string folder = ::testing::TempDir() + "calcmeter-program-lp-" + std::to_string(getpid());
  std::filesystem::create_directories(folder);
  const std::string printed = folder + "/printed";
  std::filesystem::remove(printed);
  std::ofstream(folder + "/lp") << "#!/bin/sh\ncat >> '" << printed << "'\necho end-of-job >> '" << printed << "'\n";
  std::filesystem::permissions(folder + "/lp", std::filesystem::perms::owner_all);
  auto environment = clockAt("10:00:00.00");
  environment.push_back("PATH=" + folder + ":/usr/bin:/bin");
  start(environment);
  waitFor(&Program::titleShown, "title screen");
  program().type("\x10");  // Ctrl+P: the echo on
  settle();
  program().pressFunctionKey(1);
  waitFor(&Program::runEnded, "end of the run");
  program().type("\x10");  // off: the job goes to the spooler
  ASSERT_TRUE(program().waitUntil([&] { return std::ifstream(printed).good(); }, limit));
  program().pump(500ms);
  std::ifstream in(printed);
  const std::string job{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_NE(job.find(" 200 \r\n"), std::string::npos);
  EXPECT_NE(job.find(" 4.64229177031256 \r\n"), std::string::npos);
  EXPECT_NE(job.find("  0.00\r\n seconds  \r\n"), std::string::npos);
  EXPECT_EQ(job.find("end-of-job"), job.size() - std::string("end-of-job\n").size()) << "more than one job";
  std::filesystem::remove_all(folder);
}

TEST_F(Program, OneRunPerTitleScreenAndTheWayToTheNext) {
  start(clockAt("10:00:00.00"));
  waitFor(&Program::titleShown, "title screen");
  program().pressFunctionKey(1);
  waitFor(&Program::runEnded, "first run");
  const std::size_t before = settle();
  program().pressFunctionKey(1);  // suspended: nothing happens
  EXPECT_EQ(settle(), before) << "a second F1 started something";
  program().pressFunctionKey(2);
  waitFor(&Program::infoShown, "info screen");
  program().pressCharacter(U' ');
  waitFor(&Program::titleShown, "title screen again");
  EXPECT_FALSE(rowHas(17, "seconds"));  // a fresh title screen, no result of the run
  program().pressFunctionKey(1);
  waitFor(&Program::runEnded, "second run");
}

TEST_F(Program, InfoScreenDropsF1AndF10AndRemembersF2) {
  start(clockAt("10:00:00.00"));
  waitFor(&Program::titleShown, "title screen");
  program().pressFunctionKey(2);
  waitFor(&Program::infoShown, "info screen");
  const std::size_t before = settle();
  program().pressFunctionKey(1);
  program().pressFunctionKey(10);
  EXPECT_EQ(settle(), before) << "F1 or F10 acted on the info screen";
  EXPECT_TRUE(program().running());
  program().pressFunctionKey(2);  // remembered
  const std::size_t beforeSpace = program().written().size();
  program().pressCharacter(U' ');
  // The title screen is drawn whole, then the remembered F2 opens the info screen again.
  ASSERT_TRUE(program().waitUntil(
      [&] { return program().written().find("Share it freely!", beforeSpace) != std::string::npos && infoShown(); }, limit))
      << screen();
  program().pressCharacter(U' ');
  waitFor(&Program::titleShown, "title screen");
  settle();
  program().pressFunctionKey(10);
  EXPECT_EQ(program().finish(limit).exitCode, 0);
}

TEST_F(Program, SpaceTypedAheadEndsTheInfoScreenAtOnce) {
  start(clockAt("10:00:00.00"));
  waitFor(&Program::titleShown, "title screen");
  program().pressCharacter(U' ');
  program().pressFunctionKey(2);
  ASSERT_TRUE(program().waitUntil([&] { return program().written().find("SPACE BAR") != std::string::npos; }, limit));
  waitFor(&Program::titleShown, "title screen again");
  EXPECT_FALSE(infoShown());
}

TEST_F(Program, F1AndF2AtOneBoundaryShowTheInfoScreenWithoutARun) {
  start(clockAt("10:00:00.00"));
  waitFor(&Program::titleShown, "title screen");
  program().type("\x1bOP\x1bOQ");
  waitFor(&Program::infoShown, "info screen");
  settle();
  EXPECT_EQ(program().written().find(" seconds  "), std::string::npos);
}

TEST_F(Program, F10EndsTheProgramMidRunAndLeavesTheCursorOnRow25) {
  start(clockAt("10:00:00.00"));
  waitFor(&Program::titleShown, "title screen");
  program().type("\x1bOP\x1b[21~");  // F1, then F10 before the run has gone far
  const testing::PtyResult result = program().finish(limit);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_FALSE(rowHas(17, "seconds"));
  EXPECT_TRUE(titleShown());
  const auto cursor = program().terminal().cursor();
  EXPECT_EQ(cursor.row, 25);
  EXPECT_EQ(cursor.column, 1);
  EXPECT_TRUE(cursor.visible);
}

std::vector<int> threadsOf(int pid) {
  std::vector<int> threads;
  // Under an emulator (qemu-user) the process also holds the emulator's own helper thread, which
  // blocks every signal but the faults (SIGUSR1 among them, which no thread of the program
  // blocks) and dies of any it is sent: it is not one of the program's.
  const auto emulatorsOwn = [](const std::filesystem::path& task) {
    std::ifstream status(task / "status");
    for (std::string line; std::getline(status, line);) {
      if (line.starts_with("SigBlk:")) return (std::stoull(line.substr(7), nullptr, 16) >> (SIGUSR1 - 1) & 1) != 0;
    }
    return false;
  };
  for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
    if (testing::runsUnderEmulator() && emulatorsOwn(entry.path())) continue;
    threads.push_back(std::stoi(entry.path().filename().string()));
  }
  std::sort(threads.begin(), threads.end());
  return threads;
}

// A SIGFPE that no instruction of the engine raised, sent to the process or to any one of its
// threads, is a fatal signal like any other: the terminal given back, then the signal's own end.
TEST_F(Program, SigfpeFromOutsideIsFatalOnEveryThread) {
  if (testing::underThreadSanitizer()) GTEST_SKIP() << "the thread sanitizer's own thread takes signals for itself";
  start(clockAt("10:00:00.00"));
  waitFor(&Program::titleShown, "title screen");
  const std::size_t threadCount = threadsOf(program().pid()).size();
  program().finish(limit);
  // -1: kill to the process; 0 and up: tgkill to that thread, in the order of their ids.
  for (int target = -1; target < static_cast<int>(threadCount); ++target) {
    SCOPED_TRACE(target < 0 ? std::string("kill") : "tgkill to thread " + std::to_string(target));
    start(clockAt("10:00:00.00"));
    waitFor(&Program::titleShown, "title screen");
    const std::vector<int> threads = threadsOf(program().pid());
    ASSERT_EQ(threads.size(), threadCount);
    if (target < 0) {
      kill(program().pid(), SIGFPE);
    } else {
      syscall(SYS_tgkill, program().pid(), threads[static_cast<std::size_t>(target)], SIGFPE);
    }
    const PtyResult result = program().finish(limit);
    EXPECT_EQ(result.signal, SIGFPE);
    EXPECT_EQ(program().settings(), program().settingsAtStart());
    EXPECT_TRUE(program().terminal().cursor().visible);
    EXPECT_FALSE(rowHas(25, "Overflow")) << screen();
  }
}

using testing::occurrences;

// The keyboard protocol is pushed at most once and popped exactly as often as it was pushed, and
// no reply of the terminal is left in its input for the shell to read.
void expectCleanTerminal(PtyProgram& program) {
  const std::string& written = program.written();
  const std::size_t pushes = occurrences(written, "\x1b[>3u");
  EXPECT_LE(pushes, 1U);
  EXPECT_EQ(occurrences(written, "\x1b[<u"), pushes);
  EXPECT_EQ(program.settings(), program.settingsAtStart());
  EXPECT_EQ(program.takeInputLeft(), "");
}

// A termination within milliseconds of the start, on a terminal whose replies to the start-up
// queries come 60 ms late: the program takes them in before it gives the terminal back.
TEST_F(Program, EarlyTerminationLeavesNoReplyInTheTerminalsInput) {
  PtyOptions options;
  options.replyDelay = 60ms;
  options.keyboardProtocol = true;
  // 1 to 5 ms after the start, then at the moment the queries have gone out.
  for (int moment = 1; moment <= 6; ++moment) {
    SCOPED_TRACE(moment <= 5 ? std::to_string(moment) + " ms after the start" : "just after the queries");
    start(clockAt("10:00:00.00"), options);
    if (moment <= 5) {
      std::this_thread::sleep_for(std::chrono::milliseconds(moment));
    } else {
      ASSERT_TRUE(program().waitUntil([&] { return program().written().find("\x1b[c") != std::string::npos; }, limit));
    }
    program().sendSignal(SIGTERM);
    const PtyResult result = program().finish(limit);
    EXPECT_TRUE(result.exitCode == 128 + SIGTERM || result.signal == SIGTERM) << result.exitCode;
    expectCleanTerminal(program());
  }
}

// A burst of termination signals once the protocol is on: one shutdown, one pop.
TEST_F(Program, BurstOfTerminationSignalsPopsTheProtocolOnce) {
  PtyOptions options;
  options.keyboardProtocol = true;
  start(clockAt("10:00:00.00"), options);
  waitFor(&Program::titleShown, "title screen");
  ASSERT_TRUE(program().waitUntil([&] { return occurrences(program().written(), "\x1b[>3u") == 1; }, limit));
  // Spread over the shutdown's first milliseconds, so that some arrive while it runs.
  for (int i = 0; i < 20; ++i) {
    program().sendSignal(i % 2 == 0 ? SIGTERM : SIGINT);
    std::this_thread::sleep_for(std::chrono::microseconds(300 * (i % 4)));
  }
  const PtyResult result = program().finish(limit);
  EXPECT_TRUE(result.exitCode == 128 + SIGTERM || result.exitCode == 128 + SIGINT) << result.exitCode;
  EXPECT_EQ(occurrences(program().written(), "\x1b[<u"), 1U);
  expectCleanTerminal(program());
}

// Under a resource limit the program either works fully (the title screen, F10) or ends within
// 2 s at the start, with one line on standard error naming what it could not have, exit code 1
// and the terminal as it was.
void expectWorksOrEndsCleanly(Program& test, PtyOptions options) {
  test.start(clockAt("10:00:00.00"), options);
  PtyProgram& program = test.program();
  const auto started = std::chrono::steady_clock::now();
  program.waitUntil([&] { return test.titleShown() || !program.running(); }, limit);
  if (program.running()) {
    program.type("\x1b[21~");  // F10
    EXPECT_EQ(program.finish(limit).exitCode, 0);
  } else {
    const PtyResult result = program.finish(limit);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
    EXPECT_EQ(result.exitCode, 1) << program.written();
    EXPECT_EQ(occurrences(program.written(), "calcmeter: "), 1U) << program.written();
  }
  EXPECT_EQ(program.settings(), program.settingsAtStart());
}

TEST_F(Program, UnderFewDescriptorsItWorksOrEndsWithAMessage) {
#ifdef CALCMETER_SANITIZED
  GTEST_SKIP() << "the sanitizers' runtime needs more than these limits leave";
#endif
  for (unsigned descriptors = 5; descriptors <= 20; ++descriptors) {
    SCOPED_TRACE(std::to_string(descriptors) + " descriptors");
    PtyOptions options;
    options.descriptorLimit = descriptors;
    expectWorksOrEndsCleanly(*this, options);
  }
}

TEST_F(Program, InASmallAddressSpaceItWorksOrEndsWithAMessage) {
#ifdef CALCMETER_SANITIZED
  GTEST_SKIP() << "the sanitizers' runtime needs more than these limits leave";
#endif
  for (const std::size_t megabytes : {16, 24, 32}) {
    SCOPED_TRACE(std::to_string(megabytes) + " MB of address space");
    PtyOptions options;
    options.addressSpaceLimit = megabytes << 20;
    expectWorksOrEndsCleanly(*this, options);
  }
}

TEST_F(Program, RedirectedInputAnswersTheInfoScreenByteByByteAndItsEndEndsTheProgram) {
  const std::string input = ::testing::TempDir() + "calcmeter-input";
  std::ofstream(input) << "ab ";
  PtyOptions options;
  options.environment = clockAt("10:00:00.00");
  PtyProgram shell("/bin/sh", {"-c", "exec " + testing::shellLaunch(CALCMETER_TEST_CLOCK_PROGRAM) + " < " + input}, options);
  // The date on row 1 comes from the idle loop: by then the keys are armed.
  ASSERT_TRUE(shell.waitUntil([&] { return shell.terminal().rowText(1).find("12-23-2026") != std::string::npos; }, limit));
  shell.pressFunctionKey(2);  // reads a, b and the space: back to the title screen
  ASSERT_TRUE(shell.waitUntil([&] { return shell.written().find("SPACE BAR") != std::string::npos; }, limit));
  shell.pump(300ms);
  ASSERT_TRUE(shell.running());
  shell.pressFunctionKey(2);  // the input is used up: the program ends as F10 would
  const testing::PtyResult result = shell.finish(limit);
  EXPECT_EQ(result.exitCode, 0);
}

}  // namespace
}  // namespace calcmeter
