// The NO87 rule, seen through the real executable with standard output captured.
#include <gtest/gtest.h>

#include "float/engine.hpp"
#include "support/child_process.hpp"

namespace calcmeter {
namespace {

// Compared for equality with all that follows the echo, so the leading line break counts too.
constexpr const char* lowLevel = "\r\nrun-time error R6002\r\n- floating point not loaded\r\n";

TEST(No87, ValueIsEchoedBeforeAnyOtherOutputAndSelectsTheEmulationPath) {
  const struct {
    std::vector<std::string> environment;
    // Leading blanks are dropped and trailing ones kept; a tab (0x09) shows as ^I. A value with
    // nothing left prints not even a line end, yet still selects emulation.
    std::string echo;
    bool emulation;
  } cases[] = {
      {{}, "", false},
      {{"NO87=OFF"}, "OFF\r\n", true},
      {{"NO87=  two blanks before, one after "}, "two blanks before, one after \r\n", true},
      {{"NO87="}, "", true},
      {{"NO87=   "}, "", true},
      {{"no87=OFF"}, "", false},
      {{"No87=OFF"}, "", false},
      {{"NO87X=1", "XNO87=1"}, "", false},
      // Controls shown, never obeyed, also into a file that may be shown later.
      {{"PATH=/usr/bin", "NO87=\tTab"}, "^ITab\r\n", true},
      {{"NO87=\x1b[2J\x9b"}, "^[[2J\\x9b\r\n", true},
  };
  for (const auto& c : cases) {
    const auto result = testing::runProgram(CALCMETER_EXECUTABLE, {}, c.environment);
    const std::string context = c.environment.empty() ? "(empty environment)" : c.environment[0];
    // Fatal, because substr below throws when the output is shorter than the echo. An empty echo
    // matches any output, so those rows rely on the check of the rest.
    ASSERT_TRUE(result.output.starts_with(c.echo)) << context << ": " << result.output;
    const std::string rest = result.output.substr(c.echo.size());
    // Only where emulation is unavailable does the chosen path show, as the refusal; elsewhere
    // both kinds of row expect the same.
    if (c.emulation && !enginePathAvailable(EnginePath::emulation)) {
      EXPECT_EQ(rest, lowLevel) << context;
      EXPECT_EQ(result.exitCode, 255) << context;
    } else {
      EXPECT_EQ(rest, "") << context;
      EXPECT_NE(result.exitCode, 255) << context;
    }
  }
}

}  // namespace
}  // namespace calcmeter
