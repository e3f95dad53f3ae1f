// The program's end on a terminal that takes no more output: a window whose reader hangs, once
// the program's repaints have filled the pseudo-terminal's buffer.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "support/pty_program.hpp"

namespace calcmeter {
namespace {

using namespace std::chrono_literals;
using testing::PtyOptions;
using testing::PtyProgram;

// Whether the program's terminal has had no room for output all along over a quarter of a
// second, asked of a description of its own: a writer waiting in the terminal, or a full buffer.
bool terminalStaysFull(int pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/fd/0";
  const int fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  bool full = true;
  for (int probe = 0; probe < 5 && full; ++probe) {
    pollfd room{fd, POLLOUT, 0};
    full = poll(&room, 1, 0) == 0;
    std::this_thread::sleep_for(50ms);
  }
  close(fd);
  return full;
}

// Resizes make the program repaint its whole screen (a few kilobytes each), far more than the
// terminal's buffer holds.
bool fillTerminal(PtyProgram& program) {
  for (int i = 0; i < 200; ++i) {
    program.resize(i % 2 == 0 ? 24 : 25, 80);
    std::this_thread::sleep_for(2ms);
    if (i >= 60 && i % 20 == 0 && terminalStaysFull(program.pid())) return true;
  }
  return terminalStaysFull(program.pid());
}

struct SignalCase {
  const char* name;
  std::vector<int> signals;  // sent 100 ms apart
};

TEST(BlockedTerminal, TerminationEndsWithinThreeSecondsAndGivesBackWhatFits) {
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
    ASSERT_TRUE(program.waitUntil([&] { return program.written().find("\x1b[>3u") != std::string::npos &&
                                               program.terminal().rowText(24).find("Share it freely!") != std::string::npos; },
                                  10s));
    program.holdOutput(true);
    ASSERT_TRUE(fillTerminal(program)) << "the terminal's buffer never filled";
    std::system(("for t in /proc/" + std::to_string(program.pid()) + "/task/*; do cat $t/comm $t/wchan; echo; done").c_str());
    std::system(("cut -d\" \" -f14,15 /proc/" + std::to_string(program.pid()) + "/stat; sleep 1; cut -d\" \" -f14,15 /proc/" + std::to_string(program.pid()) + "/stat").c_str());
    const auto signalled = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < c.signals.size(); ++i) {
      if (i > 0) std::this_thread::sleep_for(100ms);
      program.sendSignal(c.signals[i]);
    }
    const testing::PtyResult result = program.finish(10s);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - signalled);
    EXPECT_LT(took, 3s); std::printf("took %ld ms\n", (long)took.count());
    EXPECT_EQ(result.exitCode, 128 + c.signals.front()) << "signal " << result.signal;
    // The reader comes back: the end it finds gives the terminal back.
    program.holdOutput(false);
    program.pump(300ms);
    EXPECT_EQ(program.settings(), program.settingsAtStart());
    EXPECT_TRUE(program.terminal().cursor().visible) << ::testing::PrintToString(program.written().substr(program.written().size() - 200));
    const std::size_t lastPop = program.written().rfind("\x1b[<u");
    ASSERT_NE(lastPop, std::string::npos);
    EXPECT_GT(lastPop, program.written().rfind("\x1b[>3u"));
  }
}

}  // namespace
}  // namespace calcmeter
