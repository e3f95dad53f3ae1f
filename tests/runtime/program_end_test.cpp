// How the program ends: the shutdown order, the error report, the end prompt, the exit codes and
// the signals. Every case runs in a child process, since each one ends its process.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "runtime/console_flags.hpp"
#include "runtime/error_report.hpp"
#include "runtime/program_end.hpp"
#include "runtime/shutdown.hpp"
#include "runtime/termination.hpp"
#include "runtime/top_level.hpp"
#include "support/child_process.hpp"
#include "support/report_location.hpp"
#include "support/pty_program.hpp"

namespace calcmeter {
namespace {

using namespace std::chrono_literals;
using testing::ChildResult;
using testing::runInChild;

void mark(const char* text) {
  [[maybe_unused]] ssize_t n = write(STDERR_FILENO, text, std::char_traits<char>::length(text));
}

// Joins every step of the order, each leaving a mark on standard error, in a scrambled order:
// the registry, not the order of joining, decides the order of stopping.
void joinAllSteps() {
  joinShutdown(ShutdownStep::stopEngine, [] { mark("engine;"); });
  joinShutdown(ShutdownStep::restoreConsole, [] { mark("console;"); });
  joinShutdown(ShutdownStep::removeKeyboardAndTimers, [] { mark("timer;"); });
  joinShutdown(ShutdownStep::restoreFaultHandlers, [] { mark("faults;"); });
  joinShutdown(ShutdownStep::stopSpeaker, [] { mark("speaker;"); });
  joinShutdown(ShutdownStep::removeKeyboardAndTimers, [] { mark("keyboard;"); });
  joinShutdown(ShutdownStep::restoreBreakSetting, [] { mark("break;"); });
}
constexpr const char* fullOrder = "speaker;console;keyboard;timer;break;faults;engine;";

TEST(Shutdown, NormalEndStopsEveryStartedServiceOnceInOrder) {
  const ChildResult result = runInChild([] {
    joinAllSteps();
    joinShutdown(ShutdownStep::stopSpeaker, [] { mark("speaker;"); });  // the same step again
    endProgram();
  });
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.output, "");
  // The second "speaker" joiner is another function: it runs too, before the first.
  EXPECT_EQ(result.errors, std::string("speaker;") + fullOrder);
}

TEST(Shutdown, ServicesNeverStartedAreSkippedAndOneFunctionRunsOnce) {
  static constexpr StopFunction engine = [] { mark("engine;"); };
  const ChildResult result = runInChild([] {
    joinShutdown(ShutdownStep::stopEngine, engine);
    joinShutdown(ShutdownStep::stopEngine, engine);
    joinShutdown(ShutdownStep::restoreConsole, [] { mark("console;"); });
    joinShutdown(ShutdownStep::stopSpeaker, [] { mark("left early;"); });
    leaveShutdown(ShutdownStep::stopSpeaker, nullptr);
    endProgram();
  });
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.errors, "left early;console;engine;");
}

__attribute__((noinline)) void failWithDivisionByZero() {
  raiseError(error::divisionByZero);
}

TEST(Shutdown, RunTimeErrorReportsThenStopsWithExitCode255) {
  const ChildResult result = runInChild([] {
    joinAllSteps();
    failWithDivisionByZero();
  });
  EXPECT_EQ(result.exitCode, 255);
  // Standard input is redirected here: no prompt, no wait.
  EXPECT_EQ(result.errors, fullOrder);
  ASSERT_TRUE(result.output.starts_with("\r\nDivision by zero in module CALMETR  at address ")) << result.output;
  ASSERT_TRUE(result.output.ends_with("\r\n"));
  EXPECT_EQ(result.output.size(), std::string("\r\nDivision by zero in module CALMETR  at address 0000:0000\r\n").size());
}

// The location is an offset in the executable that addr2line resolves to the function that
// raised the error and a line of its source.
TEST(Shutdown, ReportLocationNamesTheRaisingFunctionAndItsLine) {
  const ChildResult result = runInChild([] { failWithDivisionByZero(); });
  const std::string resolved =
      testing::resolveReportLocation(std::filesystem::read_symlink("/proc/self/exe"), result.output);
  EXPECT_NE(resolved.find(": calcmeter::(anonymous namespace)::failWithDivisionByZero()\n"), std::string::npos) << resolved;
  EXPECT_TRUE(testing::namesLineOf(resolved, "program_end_test.cpp")) << resolved;
}

TEST(Shutdown, LowLevelReportEndsBeforeTheProgramStarts) {
  const ChildResult result = runInChild([] {
    joinShutdown(ShutdownStep::stopEngine, [] { mark("engine;"); });
    endWithLowLevelReport(error::floatingPointNotLoaded);
  });
  EXPECT_EQ(result.exitCode, 255);
  EXPECT_EQ(result.output, "\r\nrun-time error R6002\r\n- floating point not loaded\r\n");
  EXPECT_EQ(result.errors, "engine;");
}

// A routine that keeps reaching statement boundaries, as the application's routines do.
[[noreturn]] void busyRoutine() {
  for (;;) endIfTerminationRequested();
}

TEST(Signals, TerminationSignalsRunTheShutdownWithoutReport) {
  for (int sig : {SIGTERM, SIGINT, SIGQUIT, SIGHUP}) {
    const ChildResult result = runInChild([sig] {
      startSignalHandling();
      joinAllSteps();
      std::thread([sig] {
        std::this_thread::sleep_for(50ms);
        kill(getpid(), sig);
      }).detach();
      runTopLevel(busyRoutine);
    });
    EXPECT_EQ(result.exitCode, 128 + sig) << strsignal(sig);
    EXPECT_EQ(result.output, "") << strsignal(sig);
    EXPECT_EQ(result.errors, fullOrder) << strsignal(sig);
  }
}

TEST(Signals, ProgramThatReachesNoBoundaryIsEndedAfterTheGraceTime) {
  const auto started = std::chrono::steady_clock::now();
  const ChildResult result = runInChild([] {
    startSignalHandling();
    joinAllSteps();
    joinEmergencyRestore([] { mark("terminal given back;"); });
    kill(getpid(), SIGTERM);
    for (;;) pause();
  });
  EXPECT_EQ(result.exitCode, 128 + SIGTERM);
  EXPECT_EQ(result.errors, "terminal given back;");
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

// A shutdown step that cannot finish does not hold the exit: after the shutdown's time the
// terminal is given back and the process ends with the shutdown's exit code.
TEST(Signals, ShutdownStepThatHangsIsCutShortAfterTheShutdownsTime) {
  const auto started = std::chrono::steady_clock::now();
  const ChildResult result = runInChild([] {
    startSignalHandling();
    joinEmergencyRestore([] { mark("terminal given back;"); });
    joinShutdown(ShutdownStep::stopKeyboardWatch, [] {
      mark("hangs;");
      for (;;) pause();
    });
    std::thread([] {
      std::this_thread::sleep_for(10s);
      mark("still running;");
      _exit(99);
    }).detach();
    endProgram();
  });
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.errors, "hangs;terminal given back;");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(shutdownLimitSeconds + 2));
}

TEST(Signals, FaultsGiveTheTerminalBackThenTakeTheirDefaultAction) {
  for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGABRT}) {
    const ChildResult result = runInChild([sig] {
      startSignalHandling();
      joinEmergencyRestore([] { mark("terminal given back;"); });
      raise(sig);
    });
    EXPECT_EQ(result.signal, sig) << strsignal(sig);
    EXPECT_EQ(result.errors, "terminal given back;") << strsignal(sig);
  }
}

void countDown();
int transfersLeft = 0;
void countDown() {
  if (--transfersLeft > 0) enter(countDown);
  mark("done;");
}

TEST(TopLevel, TransfersNeverGrowTheStackAndAReturningRoutineEndsNormally) {
  const ChildResult result = runInChild([] {
    transfersLeft = 200000;  // far deeper than any stack could nest calls with frames of this size
    runTopLevel(countDown);
  });
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.errors, "done;");
}

class EndPrompt : public ::testing::Test {
 protected:
  static void failOnTerminal() {
    captureConsoleFlags();
    raiseError(error::divisionByZero);
  }
};

TEST_F(EndPrompt, OnlyAFreshKeystrokeAnswersAndAFunctionKeyCountsAsOne) {
  testing::PtyProgram child(failOnTerminal, testing::withoutReplies());
  child.type("x");  // typed ahead: discarded
  ASSERT_TRUE(child.waitForText("Hit any key to return to system", 5s)) << child.written();
  // The terminal turns each line feed into CR LF on output, so CR LF shows as CR CR LF.
  const std::string& seen = child.written();
  EXPECT_NE(seen.find("\r\r\nDivision by zero in module CALMETR  at address "), std::string::npos);
  EXPECT_NE(seen.find("\r\r\n\r\r\nHit any key to return to system"), std::string::npos);
  child.type("y");  // during the pause: discarded too
  child.pump(700ms);
  EXPECT_TRUE(child.running());
  child.type("\x1bOP");  // F1: one keystroke of three bytes
  const testing::PtyResult result = child.finish(3s);
  EXPECT_EQ(result.exitCode, 255);
  // Neither the key typed during the pause nor the rest of F1 was echoed.
  EXPECT_TRUE(child.written().ends_with("Hit any key to return to system\r\r\n")) << child.written();
}

TEST_F(EndPrompt, TerminationSignalEndsTheWait) {
  testing::PtyProgram child(
      [] {
        startSignalHandling();
        failOnTerminal();
      },
      testing::withoutReplies());
  ASSERT_TRUE(child.waitForText("Hit any key to return to system", 5s));
  child.pump(400ms);
  kill(child.pid(), SIGTERM);
  const testing::PtyResult result = child.finish(3s);
  EXPECT_EQ(result.exitCode, 128 + SIGTERM);
}

}  // namespace
}  // namespace calcmeter
