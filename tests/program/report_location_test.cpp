// Where an error report points: addr2line, given the report's location, names the statement of
// the application (app/ or bench/) whose service call failed, whichever service found the failure
// and on whichever thread; for "Out of stack space", the entry of the handler that could not start.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/program_launch.hpp"
#include "support/program_screen.hpp"
#include "support/pty_program.hpp"
#include "support/report_location.hpp"

namespace calcmeter {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::PtyOptions;
using testing::PtyProgram;
using testing::PtyResult;

constexpr auto limit = 10s;

// The second line of addr2line's answer: "/path/file.cpp:LINE", perhaps with a discriminator.
std::string sourceLineOf(const std::string& resolved) {
  const std::size_t first = resolved.find('\n');
  if (first == std::string::npos) return {};
  return resolved.substr(first + 1, resolved.find('\n', first + 1) - first - 1);
}

bool inApplication(const std::string& sourceLine) {
  const bool appFile = sourceLine.find("/app/") != std::string::npos || sourceLine.find("/bench/") != std::string::npos;
  const std::size_t colon = sourceLine.rfind(':');
  return appFile && colon != std::string::npos && colon + 1 < sourceLine.size() && sourceLine[colon + 1] >= '1' &&
         sourceLine[colon + 1] <= '9';
}

PtyOptions reportToPipe(std::vector<std::string> environment) {
  PtyOptions options;
  options.outputToPipe = true;  // the report read back; no prompt
  options.environment = std::move(environment);
  return options;
}

// A folder of stand-in commands for the program's PATH, gone with the test.
struct CommandFolder {
  fs::path path = fs::temp_directory_path() / ("calcmeter-location-" + std::to_string(getpid()));
  CommandFolder() { fs::create_directories(path); }
  ~CommandFolder() { fs::remove_all(path); }
  void install(const std::string& name, const std::string& script) const {
    std::ofstream(path / name) << "#!/bin/sh\n" << script;
    fs::permissions(path / name, fs::perms::owner_all);
  }
};

// A printer that fails while the idle loop's clock line is echoed to it: a spooler that ends
// badly (found by the spooler's thread, raised at the next statement boundary) and no spooler
// at all (found by the write itself, deep in the console).
TEST(ReportLocation, PrinterFailureNamesTheApplicationsStatement) {
  const CommandFolder commands;
  commands.install("lp", "exit 3\n");
  struct Case {
    const char* printer;
    std::string path;
    bool spawnFails;
  };
  const std::string systemPath = "/usr/bin:/bin";
  for (const Case& printer : {Case{"a spooler that fails", commands.path.string() + ":" + systemPath, false},
                              Case{"no spooler", (commands.path / "nowhere").string(), true}}) {
    SCOPED_TRACE(printer.printer);
    if (printer.spawnFails && testing::runsUnderEmulator()) {
      GTEST_SKIP() << "under qemu-user a spawn whose exec fails still succeeds";
    }
    // A running clock, so that the idle loop keeps printing.
    PtyProgram program(CALCMETER_TEST_CLOCK_PROGRAM, {}, reportToPipe({"CALCMETER_TEST_CLOCK=10:00:00.00", "PATH=" + printer.path}));
    ASSERT_TRUE(program.waitForText("Share it freely!", limit));
    program.type("\x10");  // Ctrl+P: the printer echo on
    const PtyResult result = program.finish(limit);
    EXPECT_EQ(result.exitCode, 255);
    ASSERT_TRUE(result.output.starts_with("\r\nDevice I/O error in module CALMETR  at address ")) << result.output;
    const std::string resolved = testing::resolveReportLocation(CALCMETER_TEST_CLOCK_PROGRAM, result.output);
    EXPECT_TRUE(inApplication(sourceLineOf(resolved))) << resolved;
  }
}

// The 92nd handler start, whichever key caused it, is "Out of stack space"; the report points at
// the entry of the handler that was to start (F2's, the info screen).
TEST(ReportLocation, OutOfStackSpaceNamesTheHandlersEntry) {
  PtyProgram program(CALCMETER_TEST_CLOCK_PROGRAM, {},
                     reportToPipe({"CALCMETER_TEST_CLOCK=10:00:00.00", "CALCMETER_TEST_CLOCK_FROZEN=1"}));
  const auto infoShown = [&] { return testing::infoShown(program); };
  const auto titleShown = [&] { return testing::titleShown(program); };
  ASSERT_TRUE(program.waitUntil(titleShown, limit));
  for (int start = 1; start <= 91; ++start) {
    program.pressFunctionKey(2);
    ASSERT_TRUE(program.waitUntil(infoShown, limit)) << "start " << start;
    program.pressCharacter(U' ');
    ASSERT_TRUE(program.waitUntil(titleShown, limit)) << "start " << start;
  }
  program.pressFunctionKey(2);
  const PtyResult result = program.finish(limit);
  EXPECT_EQ(result.exitCode, 255);
  ASSERT_TRUE(result.output.starts_with("\r\nOut of stack space in module CALMETR  at address ")) << result.output;
  // The handler holds the entry; a compiler may have inlined a first statement's code there, and
  // the innermost function addr2line names is then that code's.
  const std::string chain = testing::resolveReportLocation(CALCMETER_TEST_CLOCK_PROGRAM, result.output, true);
  EXPECT_NE(chain.find("calcmeter::onInfo()\n"), std::string::npos) << chain;
  EXPECT_TRUE(testing::namesLineOf(chain, "app/info_screen.cpp")) << chain;
}

}  // namespace
}  // namespace calcmeter
