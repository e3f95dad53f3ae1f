// --help and --version from the shell: answered on standard output with exit code 0 whether
// or not there is a terminal, and the terminal left untouched.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/program_launch.hpp"
#include "support/pty_program.hpp"
#include "runtime/version.hpp"
#include "support/broken_output.hpp"
#include "support/child_process.hpp"

namespace calcmeter {
namespace {

using namespace std::chrono_literals;

// Pairs a command line with the text its answer must begin with; the same rows are run once
// without a terminal and once on a pseudo-terminal.
struct Question {
  std::vector<std::string> arguments;
  // Compared as a prefix, so the help text can grow below its usage line without breaking a row.
  std::string expectedStart;
};

// The list is built on the first call and shared from then on. Where --version stands before
// --help, the row expects the version alone to open the output.
const std::vector<Question>& questions() {
  static const std::vector<Question> all{
      {{"--version"}, "calcmeter " + std::string(productVersion) + "\n"},
      {{"--help"}, "Usage: calcmeter [-h | --help | --version]\n"},
      {{"-h"}, "Usage: calcmeter [-h | --help | --version]\n"},
      // Other arguments stay ignored, before and after.
      {{"-x", "--version", "--help"}, "calcmeter " + std::string(productVersion) + "\n"},
      {{"extra", "--help"}, "Usage: calcmeter"},
  };
  return all;
}

TEST(CommandLine, AnswersWithoutATerminalOnStandardOutput) {
  for (const Question& q : questions()) {
    // The trace takes the last argument, so a row must have at least one: back() on an empty
    // vector is undefined.
    SCOPED_TRACE(q.arguments.back());
    // NO87 set: the engine never starts, so its echo (which would come first) does not either.
    const auto result = testing::runProgram(CALCMETER_EXECUTABLE, q.arguments, {"NO87=OFF", "TERM=xterm"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(result.output.starts_with(q.expectedStart)) << result.output;
    EXPECT_EQ(result.errors, "");
  }
}

TEST(CommandLine, HelpNamesTheKeysNo87TheExitCodesAndTheManual) {
  const auto result = testing::runProgram(CALCMETER_EXECUTABLE, {"--help"}, {});
  EXPECT_EQ(testing::runProgram(CALCMETER_EXECUTABLE, {"-h"}, {}).output, result.output);
  // The space after "F1 " matters: without it the help's "F10" would satisfy the search even if F1
  // were gone.
  for (const char* needed : {"F1 ", "F2 ", "F10 ", "Ctrl+S", "Ctrl+P", "NO87=OFF calcmeter", "unset NO87", "0 after F10",
                             "255 after a run-time error", "128+N", "1 without a terminal", "man calcmeter"}) {
    EXPECT_NE(result.output.find(needed), std::string::npos) << needed;
  }
}

TEST(CommandLine, AnswersOnATerminalWithoutTakingItOver) {
  for (const Question& q : questions()) {
    SCOPED_TRACE(q.arguments.back());
    testing::PtyProgram program(CALCMETER_EXECUTABLE, q.arguments);
    const testing::PtyResult result = program.finish(10s);
    EXPECT_EQ(result.exitCode, 0);
    // Only the answer, with the line ends the terminal's own settings give it: no clearing, no
    // colours, no hidden cursor.
    EXPECT_EQ(program.written().find('\x1b'), std::string::npos) << program.written();
    // One screen row holds no line end, so the expected text is cut at its first newline. "Usage:
    // calcmeter" has none: find gives npos, and substr then keeps the whole string.
    EXPECT_NE(program.terminal().rowText(1).find(q.expectedStart.substr(0, q.expectedStart.find('\n'))), std::string::npos);
    EXPECT_EQ(program.settings(), program.settingsAtStart());
    EXPECT_TRUE(program.terminal().cursor().visible);
  }
}

TEST(CommandLine, AnswerThatCannotBeWrittenIsAFailureWithItsReason) {
  // The reasons are the C library's texts for ENOSPC, EBADF and EPIPE. In the pipe case the
  // program must outlive the write, as SIGPIPE's default action would end it before it could
  // report anything.
  const struct {
    testing::BrokenOutput how;
    const char* reason;
  } outputs[] = {
      {testing::BrokenOutput::fullDevice, "No space left on device"},
      {testing::BrokenOutput::closed, "Bad file descriptor"},
      {testing::BrokenOutput::pipeWithoutReader, "Broken pipe"},
  };
  for (const char* question : {"--help", "--version"}) {
    for (const auto& output : outputs) {
      SCOPED_TRACE(std::string(question) + ", " + testing::describe(output.how));
      const auto result = testing::runWithBrokenOutput(CALCMETER_EXECUTABLE, {question}, output.how);
      EXPECT_EQ(result.exitCode, 1);
      // Standard error is compared whole, so a second message or a missing line end fails too.
      EXPECT_EQ(result.errors, std::string("calcmeter: cannot write to standard output: ") + output.reason + "\n");
    }
  }
}

TEST(CommandLine, OtherArgumentsStillStartTheScreenAndWithoutATerminalSaySo) {
  // A bare "help" without dashes counts as an ignored argument, not as a question.
  const auto result = testing::runProgram(CALCMETER_EXECUTABLE, {"--verbose", "-x", "help"}, {"TERM=xterm"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.errors.find("no terminal"), std::string::npos) << result.errors;
}

}  // namespace
}  // namespace calcmeter
