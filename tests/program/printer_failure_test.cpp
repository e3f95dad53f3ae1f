// A printer echo whose spooler fails ends the program with "Device I/O error", and then, once
// the terminal is given back, says why in one line on standard error: what `lp` said last, how
// it ended, or that there is no `lp` at all.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/program_launch.hpp"
#include "support/pty_program.hpp"

namespace calcmeter {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::PtyProgram;

constexpr auto limit = 10s;

// A folder that is the program's whole PATH (the scripts use the shell's own commands only),
// with a stand-in `lp` when a script is given; gone with the test.
struct SpoolerFolder {
  explicit SpoolerFolder(const std::string& lpScript) {
    fs::create_directories(path);
    if (lpScript.empty()) return;
    std::ofstream(path / "lp") << "#!/bin/sh\n" << lpScript;
    fs::permissions(path / "lp", fs::perms::owner_all);
  }
  ~SpoolerFolder() { fs::remove_all(path); }
  fs::path path = fs::temp_directory_path() / ("calcmeter-printer-failure-" + std::to_string(getpid()));
};

testing::PtyOptions withSpoolerFolder(const SpoolerFolder& folder, bool reportToPipe) {
  testing::PtyOptions options;
  options.outputToPipe = reportToPipe;
  options.environment = {"PATH=" + folder.path.string()};
  return options;
}

void switchEchoOn(PtyProgram& program) {
  ASSERT_TRUE(program.waitForText("Share it freely!", limit));
  program.type("\x10");  // Ctrl+P: the echo on; the clock line goes to the spooler
}

// The line is the last thing the terminal was given, its line end made CR LF by the terminal's
// own settings, given back by then.
bool endsWithLine(const std::string& written, const std::string& line) {
  const std::string end = line + "\r\n";
  return written.size() >= end.size() && written.compare(written.size() - end.size(), end.size(), end) == 0;
}

std::string tail(const std::string& written) { return written.substr(written.size() > 300 ? written.size() - 300 : 0); }

// Standard output is a pipe here: the report goes there, standard error stays on the terminal,
// where the line is the last thing written, after the terminal has been given back.
TEST(PrinterFailure, TheLineOnStandardErrorSaysWhyTheSpoolerFailed) {
  struct Case {
    const char* spooler;
    std::string script;  // empty: no `lp` on PATH
    std::string line;
  };
  const std::vector<Case> cases = {
      {"says why and fails; its last line counts, standard output too",
       "echo 'lp: looking for a destination'\necho 'lp: Error - no default destination available.' >&2\nexit 1\n",
       "calcmeter: lp: Error - no default destination available."},
      {"says more than a pipe holds before it fails",
       "i=0\nwhile [ $i -lt 3000 ]; do echo 'lp: chatter chatter chatter chatter chatter chatter chatter'; i=$((i + 1)); "
       "done\necho 'lp: Error - out of paper' >&2\nexit 1\n",
       "calcmeter: lp: Error - out of paper"},
      {"says something that does not name it", "echo 'printer on fire' >&2\nexit 2\n", "calcmeter: lp: printer on fire"},
      {"commands the terminal", "printf 'lp: \\033[2J\\033]0;owned\\007 gone\\n' >&2\nexit 1\n",
       "calcmeter: lp: ^[[2J^[]0;owned^G gone"},
      {"says too much in one line", "i=0\nwhile [ $i -lt 500 ]; do printf x; i=$((i + 1)); done\nexit 1\n",
       "calcmeter: lp: " + std::string(200, 'x') + "..."},
      {"says too much in one line and the cut falls inside a character",
       "i=1\nwhile [ $i -lt 200 ]; do printf x; i=$((i + 1)); done\nprintf '\\303\\251\\303\\251'\nexit 1\n",
       "calcmeter: lp: " + std::string(199, 'x') + "..."},
      {"fails without a word", "exit 3\n", "calcmeter: lp failed with exit status 3 and no message"},
      {"is killed", "kill -9 $$\n", "calcmeter: lp was ended by signal 9 (Killed)"},
      {"is missing", "", "calcmeter: no lp command was found (the printer echo needs it; Debian package cups-client)"},
  };
  for (const Case& spooler : cases) {
    SCOPED_TRACE(std::string("a spooler that ") + spooler.spooler);
    // qemu-user runs posix_spawn's child as a fork of its own, which cannot report a failed exec.
    if (spooler.script.empty() && testing::runsUnderEmulator()) {
      GTEST_SKIP() << "under qemu-user a spawn whose exec fails still succeeds";
    }
    const SpoolerFolder folder(spooler.script);
    PtyProgram program(CALCMETER_EXECUTABLE, {}, withSpoolerFolder(folder, true));
    switchEchoOn(program);
    const testing::PtyResult result = program.finish(limit);
    EXPECT_EQ(result.exitCode, 255);
    EXPECT_TRUE(result.output.starts_with("\r\nDevice I/O error in module CALMETR  at address ")) << result.output;
    EXPECT_EQ(result.output.find("calcmeter:"), std::string::npos) << "the line went to standard output";
    EXPECT_TRUE(endsWithLine(program.written(), spooler.line)) << tail(program.written());
  }
}

// On the terminal, the report and the prompt stay as they are; the line follows the answer to
// the prompt, once the terminal is given back.
TEST(PrinterFailure, TheLineFollowsTheReportAndThePrompt) {
  const SpoolerFolder folder("echo 'lp: Error - no default destination available.' >&2\nexit 1\n");
  PtyProgram program(CALCMETER_EXECUTABLE, {}, withSpoolerFolder(folder, false));
  switchEchoOn(program);
  ASSERT_TRUE(program.waitForText("Hit any key to return to system", limit));
  EXPECT_NE(program.written().find("Device I/O error in module CALMETR  at address "), std::string::npos);
  EXPECT_EQ(program.written().find("calcmeter:"), std::string::npos) << "the line came before the end";
  program.pump(1500ms);  // past the prompt's pause
  program.type(" ");
  const testing::PtyResult result = program.finish(limit);
  EXPECT_EQ(result.exitCode, 255);
  EXPECT_TRUE(endsWithLine(program.written(), "calcmeter: lp: Error - no default destination available."))
      << tail(program.written());
}

}  // namespace
}  // namespace calcmeter
