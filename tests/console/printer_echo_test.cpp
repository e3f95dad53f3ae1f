// The printer echo through the print spooler, with a stand-in `lp` on PATH that records what
// it is given, one job after another.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "console/console.hpp"
#include "support/program_launch.hpp"
#include "support/pty_program.hpp"
#include "console/printer_spool.hpp"
#include "console/screen.hpp"
#include "runtime/error_codes.hpp"
#include "runtime/error_landing.hpp"

namespace calcmeter {
namespace {

namespace fs = std::filesystem;

// A folder with an `lp` of the test's making, first on PATH while the fixture lives.
class StandInSpooler : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("calcmeter-lp-" + std::to_string(getpid()));
    fs::create_directories(folder_);
    oldPath_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    usePath(folder_.string() + ":" + oldPath_);
    // Each job's input, then a bar marking where the job ended.
    installLp("{ cat; printf '|'; } >> \"$0.record\"\n");
  }
  void TearDown() override {
    usePath(oldPath_);
    fs::remove_all(folder_);
  }
  void installLp(const std::string& body) {
    const fs::path script = folder_ / "lp";
    std::ofstream(script) << "#!/bin/sh\n" << body;
    fs::permissions(script, fs::perms::owner_all);
  }
  static void usePath(const std::string& path) { setenv("PATH", path.c_str(), 1); }
  std::string recorded() const {
    std::ifstream in(folder_ / "lp.record");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  fs::path folder_;
  std::string oldPath_;
};

TEST_F(StandInSpooler, EchoedTextBecomesOneJobPerSwitchOff) {
  Screen screen;
  PrinterSpool spool;
  screen.setPrinter(&spool);
  screen.printText("not echoed", true);
  EXPECT_FALSE(spool.jobOpen());  // started only on the first echoed character
  screen.setPrinterEcho(true);
  screen.printText("AB", true);
  screen.printText("\xB2", false);
  EXPECT_TRUE(spool.jobOpen());
  EXPECT_TRUE(spool.endJob());
  screen.printText("C", false);
  EXPECT_TRUE(spool.endJob());
  EXPECT_EQ(recorded(), "AB\r\n\xB2|C|");
}

TEST_F(StandInSpooler, TheConsoleKeySwitchesEchoAndHandsTheJobOver) {
  ASSERT_FALSE(consoleScreen().state().printerEcho);
  togglePrinterEcho();
  EXPECT_TRUE(consoleScreen().state().printerEcho);
  printText("HELLO", true);
  togglePrinterEcho();
  EXPECT_FALSE(consoleScreen().state().printerEcho);
  printText("quiet", true);
  EXPECT_EQ(recorded(), "HELLO\r\n|");
}

TEST_F(StandInSpooler, MissingSpoolerIsADeviceIoError) {
  // qemu-user runs posix_spawn's child as a fork of its own, which cannot report a failed exec.
  if (testing::runsUnderEmulator()) GTEST_SKIP() << "under qemu-user a spawn whose exec fails still succeeds";
  usePath(folder_.string() + "/nowhere");
  Screen screen;
  PrinterSpool spool;
  screen.setPrinter(&spool);
  screen.setPrinterEcho(true);
  const auto caught = catchRunTimeErrors([&] { screen.printText("lost", false); });
  ASSERT_TRUE(caught.has_value());
  EXPECT_EQ(caught->code, error::deviceIoError);
  EXPECT_EQ(screen.cell(1, 1).code, ' ');  // the character that could not be sent is not drawn
}

TEST_F(StandInSpooler, FailingSpoolerIsADeviceIoErrorAtTheWriteOrTheSwitchOff) {
  installLp("exit 3\n");
  ASSERT_FALSE(consoleScreen().state().printerEcho);
  const auto caught = catchRunTimeErrors([] {
    togglePrinterEcho();
    printText("never printed", true);
    togglePrinterEcho();
  });
  if (consoleScreen().state().printerEcho) togglePrinterEcho();  // the echo off for later tests
  ASSERT_TRUE(caught.has_value());
  EXPECT_EQ(caught->code, error::deviceIoError);
}

TEST_F(StandInSpooler, ProgramEndHandsTheOpenJobOver) {
  using namespace std::chrono_literals;
  testing::PtyOptions options;
  options.environment = {"PATH=" + folder_.string() + ":" + oldPath_};
  testing::PtyProgram program(CONSOLE_DRIVER, {}, options);
  ASSERT_TRUE(program.waitUntil([&] { return program.terminal().rowText(25).rfind("row 25", 0) == 0; }, 5s));
  program.type("pt");  // echo on, "AB" and a line end
  ASSERT_TRUE(program.waitUntil([&] { return program.terminal().rowText(10).rfind("AB", 0) == 0; }, 3s));
  program.type("q");
  EXPECT_EQ(program.finish(5s).exitCode, 0);
  EXPECT_EQ(recorded(), "AB\r\n|");
}

}  // namespace
}  // namespace calcmeter
