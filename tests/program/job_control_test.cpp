// A stop from outside (kill -TSTP) and the continue, on a terminal that has the keyboard
// protocol: the shell gets the terminal as it was, keys included, while the program is stopped.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <string>
#include <string_view>

#include "support/program_screen.hpp"
#include "support/pty_program.hpp"

namespace calcmeter {
namespace {

using namespace std::chrono_literals;
using testing::PtyOptions;
using testing::PtyProgram;

constexpr std::string_view push = "\x1b[>3u";
constexpr std::string_view pop = "\x1b[<u";

using testing::occurrences;

// The process state letter of /proc/PID/stat: 'T' while stopped.
char processState(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const std::size_t end = all.rfind(')');
  return end != std::string::npos && end + 2 < all.size() ? all[end + 2] : '?';
}

TEST(JobControl, StopTakesTheKeyboardProtocolOffAndTheContinuePutsItBackWithTheScreen) {
  PtyOptions options;
  options.keyboardProtocol = true;
  options.environment = {"CALCMETER_TEST_CLOCK=10:00:00.00", "CALCMETER_TEST_CLOCK_FROZEN=1"};
  PtyProgram program(CALCMETER_TEST_CLOCK_PROGRAM, {}, options);
  const auto titleShown = [&] { return testing::titleShown(program); };
  ASSERT_TRUE(program.waitUntil([&] { return titleShown() && occurrences(program.written(), push) == 1; }, 10s));

  program.sendSignal(SIGTSTP);
  ASSERT_TRUE(program.waitUntil([&] { return processState(program.pid()) == 'T'; }, 3s));
  program.pump(200ms);
  // Everything the program wrote before it stopped: the protocol is off, the cursor shows.
  EXPECT_EQ(occurrences(program.written(), pop), 1U);
  EXPECT_GT(program.written().rfind(pop), program.written().rfind(push));
  EXPECT_TRUE(program.terminal().cursor().visible);

  program.terminal().feed("\x1b[0m\x1b[2J");  // the shell's own output in the meantime
  program.sendSignal(SIGCONT);
  ASSERT_TRUE(program.waitUntil([&] { return titleShown() && occurrences(program.written(), push) == 2; }, 3s))
      << ::testing::PrintToString(program.written());
  EXPECT_FALSE(program.terminal().cursor().visible);

  program.type("\x1b[21;1:1~");  // F10 pressed, in the protocol's form
  EXPECT_EQ(program.finish(10s).exitCode, 0);
  EXPECT_EQ(occurrences(program.written(), pop), 2U);
  EXPECT_GT(program.written().rfind(pop), program.written().rfind(push));
  EXPECT_EQ(program.settings(), program.settingsAtStart());
}

}  // namespace
}  // namespace calcmeter
