// The console on a real (pseudo-)terminal: a driver program starts it as Calcmeter does and
// draws a fixed picture; a terminal emulator shows what a user would see.
#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>

#include "support/program_launch.hpp"
#include "support/pty_program.hpp"
#include "support/child_process.hpp"

namespace calcmeter {
namespace {

using namespace std::chrono_literals;
using testing::PtyOptions;
using testing::PtyProgram;
using testing::PtyResult;
using testing::utf8;

constexpr auto startLimit = 5s;

bool rowStartsWith(PtyProgram& program, int row, const std::string& text) {
  return program.terminal().rowText(row).rfind(text, 0) == 0;
}

// Starts the driver and waits until its picture is complete.
void waitForPicture(PtyProgram& program) {
  ASSERT_TRUE(program.waitUntil([&] { return rowStartsWith(program, 25, "row 25"); }, startLimit))
      << program.written();
}

void expectPicture(PtyProgram& program) {
  auto& t = program.terminal();
  EXPECT_EQ(t.rowText(1).substr(0, 13 + 6), "Calcmeter " + utf8(0x2554) + utf8(0x2550) + utf8(0x2557));
  EXPECT_EQ(t.cell(1, 1).foreground, 11);  // yellow: bright brown
  EXPECT_EQ(t.cell(1, 1).background, 4);   // blue
  EXPECT_EQ(t.cell(1, 60).background, 0);  // the clear's black
  EXPECT_EQ(t.cell(2, 1).glyph, U'I');
  EXPECT_EQ(t.cell(2, 1).foreground, 0);
  EXPECT_EQ(t.cell(2, 1).background, 7);
  const char32_t row3[] = {0x263A, 0x263B, 0x2665, 0x2591, 0x2592, 0x2593, 0x2588, 0x2302};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(t.cell(3, 1 + i).glyph, row3[i]);
    EXPECT_EQ(t.cell(3, 1 + i).foreground, 15);
    EXPECT_EQ(t.cell(3, 1 + i).background, 7);
  }
  EXPECT_EQ(t.cell(20, 1).foreground, 10);
  EXPECT_EQ(t.cell(20, 1).background, 1);  // PC red shows as the terminal's red
  EXPECT_EQ(t.cell(25, 1).foreground, 14);
}

struct Ending {
  const char* name;
  void (*end)(PtyProgram&);
  int exitCode;
  friend void PrintTo(const Ending& e, std::ostream* os) { *os << e.name; }
};

class ConsoleEnd : public ::testing::TestWithParam<Ending> {};

// However the program ends, the picture stays, the cursor shows again at the start of row 25
// for the shell, and the terminal has its settings back.
TEST_P(ConsoleEnd, GivesTheTerminalBack) {
  PtyProgram program(CONSOLE_DRIVER, {});
  const std::string before = program.settingsAtStart();
  ASSERT_FALSE(before.empty());
  waitForPicture(program);
  expectPicture(program);
  EXPECT_FALSE(program.terminal().cursor().visible);
  EXPECT_NE(program.settings(), before);  // raw mode while it runs
  GetParam().end(program);
  const PtyResult result = program.finish(5s);
  EXPECT_EQ(result.exitCode, GetParam().exitCode);
  expectPicture(program);
  EXPECT_TRUE(program.terminal().cursor().visible);
  EXPECT_EQ(program.terminal().cursor().row, 25);
  EXPECT_EQ(program.terminal().cursor().column, 1);
  EXPECT_EQ(program.settings(), before);
  program.terminal().feed("x");  // attributes reset: written text has the terminal's colours
  EXPECT_EQ(program.terminal().cell(25, 1).foreground, -1);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, ConsoleEnd,
    ::testing::Values(Ending{"NormalEnd", [](PtyProgram& p) { p.type("q"); }, 0},
                      Ending{"Sigterm", [](PtyProgram& p) { p.sendSignal(SIGTERM); }, 128 + SIGTERM},
                      Ending{"Sighup", [](PtyProgram& p) { p.sendSignal(SIGHUP); }, 128 + SIGHUP}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(ConsoleTerminal, FatalSignalStillGivesTheTerminalBack) {
  PtyProgram program(CONSOLE_DRIVER, {});
  const std::string before = program.settingsAtStart();
  waitForPicture(program);
  program.sendSignal(SIGSEGV);
  const PtyResult result = program.finish(5s);
  EXPECT_EQ(result.signal, SIGSEGV);
  EXPECT_TRUE(program.terminal().cursor().visible);
  // qemu-user writes a note of its own about the signal on the terminal, which scrolls it.
  EXPECT_EQ(program.terminal().cursor().row, 25);
  if (!testing::runsUnderEmulator()) {
    EXPECT_EQ(program.terminal().cursor().column, 1);
  }
  EXPECT_EQ(program.settings(), before);
}

TEST(ConsoleTerminal, BreakAndFlowControlKeysArriveAsBytes) {
  PtyProgram program(CONSOLE_DRIVER, {});
  waitForPicture(program);
  for (const auto& [key, name] : {std::pair{"\x03", "key 3"}, {"\x13", "key 19"}, {"\x1a", "key 26"}}) {
    const std::string_view shown = name;
    program.type(key);
    EXPECT_TRUE(program.waitUntil([&] { return program.terminal().rowText(25).find(shown) != std::string::npos; }, 3s))
        << shown;
  }
  EXPECT_TRUE(program.running());
  program.type("q");
  EXPECT_EQ(program.finish(5s).exitCode, 0);
}

TEST(ConsoleTerminal, BlinkingCellAlternatesAndSteadyCellsStay) {
  PtyProgram program(CONSOLE_DRIVER, {});
  waitForPicture(program);
  bool sawDark = false;
  bool sawBright = false;
  int darkToBright = 0;
  bool lastDark = false;
  const auto start = std::chrono::steady_clock::now();
  program.waitUntil([&] {
    const auto cell = program.terminal().cell(5, 10);
    const bool dark = cell.foreground == cell.background;
    if (sawDark && lastDark && !dark) ++darkToBright;
    sawDark = sawDark || dark;
    sawBright = sawBright || (cell.foreground == 15 && cell.glyph == U'*');
    lastDark = dark;
    EXPECT_FALSE(cell.blink);
    EXPECT_EQ(program.terminal().cell(1, 1).foreground, 11);
    return darkToBright >= 2;
  }, 3s);
  const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_TRUE(sawDark);
  EXPECT_TRUE(sawBright);
  EXPECT_GE(darkToBright, 2);
  // Two full periods at about 2 Hz take about one second.
  EXPECT_GT(seconds, 0.5);
  EXPECT_LT(seconds, 2.0);
}

// The end leaves the screen as drawn: a blinking cell in its visible phase, whichever phase the
// end fell in (the dark one from its start to near its end, or the visible one).
TEST(ConsoleTerminal, EndShowsBlinkingCellsInTheirVisiblePhase) {
  struct Moment {
    bool inDarkPhase;
    std::chrono::milliseconds after;
  };
  for (const Moment moment : {Moment{true, 0ms}, Moment{true, 80ms}, Moment{true, 160ms}, Moment{false, 40ms}}) {
    SCOPED_TRACE(std::string(moment.inDarkPhase ? "dark" : "visible") + " phase, " + std::to_string(moment.after.count()) + " ms in");
    PtyProgram program(CONSOLE_DRIVER, {});
    waitForPicture(program);
    const auto dark = [&] {
      const auto cell = program.terminal().cell(5, 10);
      return cell.foreground == cell.background;
    };
    ASSERT_TRUE(program.waitUntil([&] { return dark() == moment.inDarkPhase; }, 3s));
    program.pump(moment.after);
    program.type("q");
    EXPECT_EQ(program.finish(3s).exitCode, 0);
    const auto cell = program.terminal().cell(5, 10);
    EXPECT_EQ(cell.glyph, U'*');
    EXPECT_EQ(cell.foreground, 15);
    EXPECT_EQ(cell.background, 0);
  }
}

// Processor ticks the program has used, from /proc.
long cpuTicks(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  long ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14 || i == 15) ticks += std::stol(field);  // user and system time
  }
  return ticks;
}

TEST(ConsoleTerminal, WithNothingBlinkingItSendsNothingAndUsesNoProcessor) {
  PtyProgram program(CONSOLE_DRIVER, {});
  waitForPicture(program);
  program.type("s");
  ASSERT_TRUE(program.waitUntil([&] { return program.terminal().cell(5, 10).foreground == 15; }, 3s));
  program.pump(300ms);  // a blink phase under way ends
  const std::size_t sent = program.written().size();
  const long ticks = cpuTicks(program.pid());
  program.pump(1500ms);
  EXPECT_EQ(program.written().size(), sent) << program.written().substr(sent);
  EXPECT_LE(cpuTicks(program.pid()) - ticks, 1);
  EXPECT_EQ(program.terminal().cell(5, 10).foreground, 15);
  program.type("q");
  EXPECT_EQ(program.finish(5s).exitCode, 0);
}

TEST(ConsoleTerminal, ResizeRepaintsWhatFitsAndEverythingAfter) {
  PtyProgram program(CONSOLE_DRIVER, {});
  waitForPicture(program);
  // The emulator forgets its picture; only a repaint by the program brings it back.
  program.terminal().feed("\x1b[0m\x1b[2J");
  program.resize(20, 60);
  ASSERT_TRUE(program.waitUntil([&] { return rowStartsWith(program, 20, "row 20"); }, 3s));
  program.pump(200ms);
  EXPECT_EQ(program.terminal().rowText(1).substr(0, 9), "Calcmeter");
  EXPECT_EQ(program.terminal().cell(20, 1).background, 1);
  EXPECT_EQ(program.terminal().cell(1, 60).background, 0);
  program.terminal().feed("\x1b[0m\x1b[2J");
  program.resize(25, 80);
  ASSERT_TRUE(program.waitUntil([&] { return rowStartsWith(program, 25, "row 25"); }, 3s));
  program.pump(200ms);
  expectPicture(program);
  program.type("q");
  program.finish(5s);
  EXPECT_EQ(program.terminal().cursor().row, 25);
}

TEST(ConsoleTerminal, ContinueAfterStopRepaintsAndTakesRawModeAgain) {
  PtyProgram program(CONSOLE_DRIVER, {});
  const std::string original = program.settingsAtStart();
  waitForPicture(program);
  const std::string raw = program.settings();
  program.sendSignal(SIGSTOP);
  program.pump(100ms);
  // As a shell does with a stopped job: its own settings back, the screen its own.
  program.applySettings(original);
  ASSERT_EQ(program.settings(), original);
  program.terminal().feed("\x1b[0m\x1b[2J");
  program.sendSignal(SIGCONT);
  ASSERT_TRUE(program.waitUntil([&] { return rowStartsWith(program, 25, "row 25"); }, 3s));
  expectPicture(program);
  EXPECT_EQ(program.settings(), raw);
  program.type("q");
  EXPECT_EQ(program.finish(5s).exitCode, 0);
  EXPECT_EQ(program.settings(), original);
}

TEST(ConsoleTerminal, StopGivesTheTerminalBackUntilTheContinue) {
  PtyProgram program(CONSOLE_DRIVER, {});
  const std::string original = program.settingsAtStart();
  waitForPicture(program);
  const std::string raw = program.settings();
  program.sendSignal(SIGTSTP);
  ASSERT_TRUE(program.waitUntil([&] { return program.terminal().cursor().visible; }, 3s));
  EXPECT_EQ(program.settings(), original);
  EXPECT_EQ(program.terminal().cursor().row, 24);
  EXPECT_EQ(program.terminal().cursor().column, 14);
  program.sendSignal(SIGCONT);
  ASSERT_TRUE(program.waitUntil([&] { return !program.terminal().cursor().visible; }, 3s));
  program.pump(200ms);
  EXPECT_EQ(program.settings(), raw);
  expectPicture(program);
  program.type("q");
  EXPECT_EQ(program.finish(5s).exitCode, 0);
  EXPECT_EQ(program.settings(), original);
}

TEST(ConsoleTerminal, ErrorReportLandsAtTheConsoleCursorAndScrollsWithIt) {
  PtyProgram program(CONSOLE_DRIVER, {});
  waitForPicture(program);
  program.type("e");
  ASSERT_TRUE(program.waitUntil([&] { return program.written().find("Hit any key") != std::string::npos; }, 3s));
  program.pump(600ms);  // past the prompt's pause
  program.type(" ");
  const PtyResult result = program.finish(5s);
  EXPECT_EQ(result.exitCode, 255);
  auto& t = program.terminal();
  // The cursor was at row 24: each of the four line breaks scrolled rows 1 to 24 by one.
  EXPECT_TRUE(rowStartsWith(program, 21, "Illegal function call in module CALMETR  at address ")) << t.rowText(21);
  EXPECT_EQ(t.rowText(22), std::string(80, ' '));
  EXPECT_TRUE(rowStartsWith(program, 23, "Hit any key to return to system")) << t.rowText(23);
  EXPECT_EQ(t.cell(1, 10).glyph, U'*');  // row 5 moved up to row 1
  EXPECT_TRUE(rowStartsWith(program, 16, "row 20"));
  EXPECT_TRUE(rowStartsWith(program, 25, "row 25"));  // row 25 never scrolls
  EXPECT_EQ(t.cursor().row, 25);
  EXPECT_EQ(t.cursor().column, 1);
  EXPECT_TRUE(t.cursor().visible);
}

TEST(ConsoleTerminal, RedirectedOutputStillShowsTheScreen) {
  PtyOptions options;
  options.outputToPipe = true;
  PtyProgram program(CONSOLE_DRIVER, {}, options);
  waitForPicture(program);
  expectPicture(program);
  program.type("e");  // the report goes to the redirected output, with no prompt
  const PtyResult result = program.finish(5s);
  EXPECT_EQ(result.exitCode, 255);
  EXPECT_EQ(result.output.rfind("\r\nIllegal function call in module CALMETR  at address ", 0), 0u) << result.output;
  EXPECT_EQ(program.written().find("Hit any key"), std::string::npos);
  EXPECT_EQ(program.terminal().cursor().row, 25);
  EXPECT_EQ(program.terminal().cursor().column, 1);
  EXPECT_TRUE(rowStartsWith(program, 20, "row 20"));
}

TEST(ConsoleStart, WithoutATerminalSaysSoAndEndsWithCode1) {
  for (const char* program : {CALCMETER_EXECUTABLE, CONSOLE_DRIVER}) {
    const auto result = calcmeter::testing::runProgram(program, {}, {});
    EXPECT_EQ(result.exitCode, 1) << program;
    EXPECT_EQ(result.output, "") << program;
    ASSERT_FALSE(result.errors.empty()) << program;
    EXPECT_EQ(result.errors.find('\n'), result.errors.size() - 1) << result.errors;
    EXPECT_NE(result.errors.find("terminal"), std::string::npos) << result.errors;
  }
}

}  // namespace
}  // namespace calcmeter
