// A large paste into the program: it takes the keys as fast as they come, rings one bell for the
// keys its buffer has no room for, and F10 right after the paste ends it at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "support/paste_input.hpp"
#include "support/pty_program.hpp"

namespace calcmeter {
namespace {

using namespace std::chrono_literals;
using testing::PtyOptions;
using testing::PtyProgram;

TEST(ProgramPaste, EndsAtOnceOnF10AfterAPasteOfHundredsOfKilobytes) {
  PtyOptions options;
  options.environment = {"CALCMETER_TEST_CLOCK=13:05:00.00", "CALCMETER_TEST_CLOCK_FROZEN=1"};
  PtyProgram program(CALCMETER_TEST_CLOCK_PROGRAM, {}, options);
  ASSERT_TRUE(program.waitUntil([&] { return program.terminal().rowText(24).find("Share it freely!") != std::string::npos; }, 10s));
  program.pump(300ms);  // the title screen's tones, then its keys are armed
  const std::size_t before = program.written().size();

  program.type(testing::pastedLines(300'000));
  const auto quit = std::chrono::steady_clock::now();
  program.pressFunctionKey(10);
  const auto result = program.finish(10s);
  const auto took = std::chrono::steady_clock::now() - quit;

  EXPECT_EQ(result.exitCode, 0);
  EXPECT_LT(took, 2s);
  const std::string after = program.written().substr(before);
  EXPECT_EQ(std::count(after.begin(), after.end(), '\a'), 1) << "one bell for the keys dropped from the paste";
}

}  // namespace
}  // namespace calcmeter
