// The printer echo through the print spooler, with a stand-in `lp` on PATH that records what
// it is given, one job after another.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "console/console.hpp"
#include "support/program_launch.hpp"
#include "support/pty_program.hpp"
#include "console/printer_spool.hpp"
#include "console/screen.hpp"
#include "runtime/error_codes.hpp"
#include "runtime/deferred_error.hpp"
#include "runtime/error_landing.hpp"
#include "runtime/event_flag.hpp"

namespace calcmeter {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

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
  bool recordedWithin(std::chrono::milliseconds limit, const std::string& expected) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (recorded() != expected && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
    return recorded() == expected;
  }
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
  EXPECT_TRUE(spool.finishJobs(5s));
  screen.printText("C", false);
  spool.endJob();
  EXPECT_FALSE(spool.jobOpen());
  EXPECT_TRUE(spool.finishJobs(5s));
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
  // Handed over without a wait: the spooler finishes the job on its own.
  EXPECT_TRUE(recordedWithin(5s, "HELLO\r\n|")) << recorded();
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

// A spooler that ends badly, or takes only part of its job, is a "Device I/O error" at the
// next statement boundary after the failure is known; the echo itself never waits for it.
TEST_F(StandInSpooler, FailingSpoolerIsADeviceIoErrorAtTheNextBoundary) {
  for (const char* spooler : {"exit 3\n", "head -c 2 >/dev/null\n"}) {
    SCOPED_TRACE(spooler);
    installLp(spooler);
    Screen screen;
    PrinterSpool spool;
    screen.setPrinter(&spool);
    screen.setPrinterEcho(true);
    eventPending.store(false);
    // Ever more echo, until the spooler's end is known.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    const std::string echo(1000, 'x');  // outside the body, which the error abandons
    const auto caught = catchRunTimeErrors([&] {
      while (std::chrono::steady_clock::now() < deadline) {
        screen.printText(echo, false);
        if (eventPending.load()) raiseDeferredError();
        std::this_thread::sleep_for(10ms);
      }
    });
    ASSERT_TRUE(caught.has_value());
    EXPECT_EQ(caught->code, error::deviceIoError);
    EXPECT_FALSE(spool.finishJobs(5s));
  }
}

TEST_F(StandInSpooler, ProgramEndHandsTheOpenJobOver) {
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

// Whether a process of the group still runs (one that has ended but is not yet reaped by
// whoever inherited it does not count).
bool groupRunning(pid_t group) {
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string text;
    if (!std::getline(stat, text) || text.rfind(')') == std::string::npos) continue;
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    char state = 0;
    pid_t parent = 0, processGroup = 0;
    if (fields >> state >> parent >> processGroup && processGroup == group && state != 'Z') return true;
  }
  return false;
}

// Spoolers that misbehave never hold the program: with the echo on, F10 or SIGTERM ends it
// within the spooler's few seconds, no spooler is left running, and a spooler still at work
// then is ended with a note on standard error. Each stand-in writes its process group's number
// (its own pid: a spooler leads its group) for the test to look for afterwards.
TEST_F(StandInSpooler, MisbehavingSpoolersNeverHoldTheProgram) {
  struct Spooler {
    const char* name;
    const char* script;
    bool noteExpected;
  };
  const Spooler spoolers[] = {
      {"hangs", "cat >/dev/null\nsleep 1000\n", true},
      {"never reads", "sleep 1000\n", true},
      {"reads a byte per 10 ms", "while [ \"$(dd bs=1 count=1 2>/dev/null | wc -c)\" -eq 1 ]; do sleep 0.01; done\n", true},
      {"exits early", "exit 3\n", false},
  };
  for (const Spooler& spooler : spoolers) {
    for (const bool bySignal : {false, true}) {
      SCOPED_TRACE(std::string(spooler.name) + (bySignal ? ", SIGTERM" : ", F10"));
      installLp(std::string("echo $$ > \"$0.pid\"\n") + spooler.script);
      fs::remove(folder_ / "lp.pid");
      testing::PtyOptions options;
      options.environment = {"PATH=" + folder_.string() + ":" + oldPath_};
      testing::PtyProgram program(CALCMETER_EXECUTABLE, {}, options);
      ASSERT_TRUE(program.waitUntil([&] { return program.terminal().rowText(24).find("Share it freely!") != std::string::npos; }, 10s));
      program.type("\x10");  // Ctrl+P: the echo on; the clock line goes to the spooler from now on
      ASSERT_TRUE(program.waitUntil([&] { return fs::exists(folder_ / "lp.pid"); }, 5s));
      program.pump(1s);
      const auto ending = std::chrono::steady_clock::now();
      if (bySignal) {
        program.sendSignal(SIGTERM);
      } else {
        program.pressFunctionKey(10);
      }
      // A spooler that failed made a run-time error; F10 answers its prompt.
      program.pump(300ms);
      if (program.running() && !bySignal) program.pressFunctionKey(10);
      const testing::PtyResult result = program.finish(10s);
      const auto took = std::chrono::steady_clock::now() - ending;
      EXPECT_LT(took, 4s);
      EXPECT_NE(result.signal, SIGKILL);
      std::ifstream pidFile(folder_ / "lp.pid");
      pid_t group = 0;
      ASSERT_TRUE(pidFile >> group);
      EXPECT_FALSE(groupRunning(group)) << "the spooler's processes are still there";
      const bool noted = program.written().find("the print job was not printed") != std::string::npos;
      EXPECT_EQ(noted, spooler.noteExpected) << program.written().substr(program.written().size() > 300 ? program.written().size() - 300 : 0);
      if (!spooler.noteExpected) {
        EXPECT_NE(program.written().find("Device I/O error"), std::string::npos);
      }
    }
  }
}

}  // namespace
}  // namespace calcmeter
