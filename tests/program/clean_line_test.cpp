// Where the shell goes on after the program: however the program ends, the picture stays as it
// was and the terminal's cursor waits at the start of a line below it, not on the credit line
// where the console's own cursor stands.
#include <gtest/gtest.h>
#include <signal.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "support/program_screen.hpp"
#include "support/pty_program.hpp"

namespace calcmeter {
namespace {

using namespace std::chrono_literals;
using testing::PtyOptions;
using testing::PtyProgram;

constexpr auto limit = 10s;

std::array<std::string, 24> textWindow(PtyProgram& program) {
  std::array<std::string, 24> rows;
  for (int row = 1; row <= 24; ++row) rows[static_cast<std::size_t>(row - 1)] = program.terminal().rowText(row);
  return rows;
}

// The title screen drawn and settled, the clock standing still so that nothing changes after.
std::unique_ptr<PtyProgram> startAtTitle(PtyOptions options) {
  options.environment.insert(options.environment.end(),
                             {"CALCMETER_TEST_CLOCK=10:00:00.00", "CALCMETER_TEST_CLOCK_FROZEN=1"});
  auto program = std::make_unique<PtyProgram>(CALCMETER_TEST_CLOCK_PROGRAM, std::vector<std::string>{}, options);
  EXPECT_TRUE(program->waitForText("Share it freely!", limit)) << program->written();
  program->pump(300ms);
  return program;
}

struct Ending {
  const char* name;
  std::vector<std::string> environment;
  // Brings the program to the point just before its end; `end` then ends it.
  void (*prepare)(PtyProgram&);
  void (*end)(PtyProgram&);
  int exitCode;
  // The line standard error gets once the terminal is given back, if any.
  std::string note;
  friend void PrintTo(const Ending& e, std::ostream* os) { *os << e.name; }
};

// A folder whose one program is an `lp` that refuses every job with a message, as one with no
// default destination does; the same on every machine and under an emulator.
std::string refusingSpoolerFolder() {
  const std::filesystem::path folder = ::testing::TempDir() + "calcmeter-clean-line-spooler";
  std::filesystem::create_directories(folder);
  const std::filesystem::path lp = folder / "lp";
  std::ofstream(lp) << "#!/bin/sh\necho 'Error - no default destination available.' >&2\nexit 1\n";
  std::filesystem::permissions(lp, std::filesystem::perms::owner_all);
  return folder.string();
}

class CleanLine : public ::testing::TestWithParam<Ending> {};

TEST_P(CleanLine, TheCursorWaitsBelowTheUnchangedPicture) {
  PtyOptions options;
  options.environment = GetParam().environment;
  auto program = startAtTitle(options);
  GetParam().prepare(*program);
  const auto before = textWindow(*program);
  GetParam().end(*program);
  EXPECT_EQ(program->finish(limit).exitCode, GetParam().exitCode);
  const testing::SeenCursor cursor = program->terminal().cursor();
  EXPECT_EQ(cursor.row, 25);
  EXPECT_EQ(cursor.column, 1);
  EXPECT_TRUE(cursor.visible);
  const auto after = textWindow(*program);
  if (GetParam().note.empty()) {
    EXPECT_EQ(after, before);
    return;
  }
  // The note starts on the clean line, and its line end scrolls it, with the rows it wraps onto,
  // into view above the shell's line: the picture moves up by as many rows, whole.
  const std::string& note = GetParam().note;
  const std::size_t rows = (note.size() + 79) / 80;
  for (std::size_t row = 0; row + rows < after.size(); ++row) {
    EXPECT_EQ(after[row], before[row + rows]) << "row " << row + 1;
  }
  std::string shown;
  for (std::size_t row = after.size() - rows; row < after.size(); ++row) shown += after[row];
  EXPECT_EQ(shown.substr(0, shown.find_last_not_of(' ') + 1), note);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, CleanLine,
    ::testing::Values(
        Ending{"F10", {}, [](PtyProgram&) {}, [](PtyProgram& p) { p.pressFunctionKey(10); }, 0, ""},
        Ending{"Sigterm", {}, [](PtyProgram&) {}, [](PtyProgram& p) { p.sendSignal(SIGTERM); }, 128 + SIGTERM, ""},
        // Ctrl+P with a spooler that refuses the job: "Device I/O error", its prompt answered by a
        // key, and the spooler's reason on standard error after the end.
        Ending{"ErrorPrompt",
               {"PATH=" + refusingSpoolerFolder()},
               [](PtyProgram& p) {
                 p.type("\x10");
                 EXPECT_TRUE(p.waitForText("Hit any key to return to system", limit)) << p.written();
                 p.pump(600ms);  // past the prompt's pause
               },
               [](PtyProgram& p) { p.type(" "); },
               255,
               "calcmeter: lp: Error - no default destination available."}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// A taller terminal has a free row below the picture; a smaller one shows what fits, and the
// shell goes on at its last row. The size at the end counts, however the terminal began.
TEST(CleanLine, TheCursorRowFollowsTheTerminalsHeight) {
  struct Case {
    int rowsAtStart;
    int rowsAtEnd;
    int cursorRow;
  };
  for (const Case c : {Case{30, 30, 26}, Case{25, 20, 20}, Case{25, 26, 26}}) {
    SCOPED_TRACE(std::to_string(c.rowsAtStart) + " rows, then " + std::to_string(c.rowsAtEnd));
    PtyOptions options;
    options.rows = c.rowsAtStart;
    auto program = startAtTitle(options);
    if (c.rowsAtEnd != c.rowsAtStart) {
      // The end takes the size the program has seen: F10 waits for the repaint after the resize,
      // which begins with an erase of the whole terminal.
      const auto erases = [&] { return testing::occurrences(program->written(), "\x1b[2J"); };
      const std::size_t before = erases();
      program->resize(c.rowsAtEnd, 80);
      EXPECT_TRUE(program->waitUntil([&] { return erases() > before; }, limit)) << "no repaint after the resize";
      program->pump(100ms);
    }
    program->pressFunctionKey(10);
    EXPECT_EQ(program->finish(limit).exitCode, 0);
    EXPECT_EQ(program->terminal().cursor().row, c.cursorRow);
    EXPECT_EQ(program->terminal().cursor().column, 1);
  }
}

}  // namespace
}  // namespace calcmeter
