// The program's end on a terminal that takes no more output: a window whose reader hangs, once
// the program's repaints have filled the pseudo-terminal's buffer.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "support/blocked_output.hpp"
#include "support/pty_program.hpp"

namespace calcmeter {
namespace {

using namespace std::chrono_literals;
using testing::PtyOptions;
using testing::PtyProgram;

struct SignalCase {
  const char* name;
  std::vector<int> signals;  // sent 100 ms apart
};

TEST(BlockedTerminal, TerminationEndsWithinThreeSecondsAndGivesBackTheTerminal) {
  const SignalCase cases[] = {
      {"SIGTERM", {SIGTERM}},
      {"a second SIGTERM", {SIGTERM, SIGTERM}},
      {"SIGHUP", {SIGHUP}},
  };
  for (const SignalCase& c : cases) {
    SCOPED_TRACE(c.name);
    PtyOptions options;
    options.keyboardProtocol = true;
    options.environment = {"CALCMETER_TEST_CLOCK=10:00:00.00", "CALCMETER_TEST_CLOCK_FROZEN=1"};
    PtyProgram program(CALCMETER_TEST_CLOCK_PROGRAM, {}, options);
    ASSERT_TRUE(program.waitUntil(
        [&] {
          return program.written().find("\x1b[>3u") != std::string::npos &&
                 program.terminal().rowText(24).find("Share it freely!") != std::string::npos;
        },
        10s));
    ASSERT_TRUE(testing::fillTerminal(program)) << "the terminal's buffer never filled";
    const auto signalled = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < c.signals.size(); ++i) {
      if (i > 0) std::this_thread::sleep_for(100ms);
      program.sendSignal(c.signals[i]);
    }
    const testing::PtyResult result = program.finish(10s);
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, 3s);
    EXPECT_EQ(result.exitCode, 128 + c.signals.front()) << "signal " << result.signal;
    // The reader comes back: past the frames it never read, the terminal is given back, the
    // keyboard protocol off.
    program.holdOutput(false);
    program.pump(300ms);
    EXPECT_EQ(program.settings(), program.settingsAtStart());
    EXPECT_TRUE(program.terminal().cursor().visible);
    const std::size_t lastPop = program.written().rfind("\x1b[<u");
    EXPECT_TRUE(lastPop != std::string::npos && lastPop > program.written().rfind("\x1b[>3u"));
  }
}

}  // namespace
}  // namespace calcmeter
