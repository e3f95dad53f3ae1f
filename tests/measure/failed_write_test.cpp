// A report calcmeter-measure could not write is never reported as success: whatever it was to
// write (the table, the JSON, the usage, the version) and however standard output refused it,
// it ends with the reason on standard error and exit code 3, which no other outcome uses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "measure/options.hpp"
#include "support/broken_output.hpp"

namespace calcmeter {
namespace {

using testing::BrokenOutput;

TEST(MeasureFailedWrite, EveryAnswerThatCannotBeWrittenEndsWithTheReasonAndExitCode3) {
  const struct {
    std::vector<std::string> arguments;
  } answers[] = {{{"--runs", "1"}}, {{"--runs", "1", "--json"}}, {{"--help"}}, {{"--version"}}};
  const struct {
    BrokenOutput how;
    const char* reason;
  } outputs[] = {
      {BrokenOutput::fullDevice, "No space left on device"},
      {BrokenOutput::closed, "Bad file descriptor"},
      {BrokenOutput::pipeWithoutReader, "Broken pipe"},
  };
  for (const auto& answer : answers) {
    for (const auto& output : outputs) {
      SCOPED_TRACE(answer.arguments.back() + ", " + testing::describe(output.how));
      const auto result = testing::runWithBrokenOutput(CALCMETER_MEASURE, answer.arguments, output.how);
      EXPECT_EQ(result.exitCode, measure::exitReportNotWritten);
      EXPECT_EQ(result.errors,
                std::string("calcmeter-measure: cannot write to standard output: ") + output.reason + "\n");
    }
  }
}

}  // namespace
}  // namespace calcmeter
