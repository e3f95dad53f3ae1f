// The console's normal end on a terminal that takes no more output: the driver waits for a key
// when the termination request comes, so the shutdown runs while a repaint waits for room.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>

#include "support/blocked_output.hpp"
#include "support/pty_program.hpp"

namespace calcmeter {
namespace {

using namespace std::chrono_literals;
using testing::PtyProgram;

TEST(BlockedConsole, ShutdownGivesUpOnTheFramesAndStillRestores) {
  PtyProgram program(CONSOLE_DRIVER, {});
  ASSERT_TRUE(program.waitUntil([&] { return program.terminal().rowText(25).rfind("row 25", 0) == 0; }, 5s));
  ASSERT_TRUE(testing::fillTerminal(program)) << "the terminal's buffer never filled";
  const auto signalled = std::chrono::steady_clock::now();
  program.sendSignal(SIGTERM);
  const testing::PtyResult result = program.finish(10s);
  EXPECT_LT(std::chrono::steady_clock::now() - signalled, 3s);
  EXPECT_EQ(result.exitCode, 128 + SIGTERM);
  program.holdOutput(false);
  program.pump(300ms);
  EXPECT_EQ(program.settings(), program.settingsAtStart());
  EXPECT_TRUE(program.terminal().cursor().visible);
  // The filling left the terminal 24 rows high: the end's row for the shell is its last.
  EXPECT_EQ(program.terminal().cursor().row, 24);
  EXPECT_EQ(program.terminal().cursor().column, 1);
}

}  // namespace
}  // namespace calcmeter
