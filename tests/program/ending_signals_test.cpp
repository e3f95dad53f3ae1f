// Signals from outside that end the program, sent to the real executable on a pseudo-terminal
// whose emulator has the keyboard protocol: however each one ends the program, the terminal is
// left as the program found it, and the status tells which signal it was.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/program_screen.hpp"
#include "support/pty_program.hpp"
#include "support/sanitizer.hpp"

namespace calcmeter {
namespace {

using namespace std::chrono_literals;
using testing::PtyOptions;
using testing::PtyProgram;
using testing::PtyResult;

constexpr auto limit = 10s;

bool terminationRequest(int sig) { return sig == SIGTERM || sig == SIGINT || sig == SIGQUIT || sig == SIGHUP; }

std::string nameOf(int sig) {
  if (sig >= SIGRTMIN && sig <= SIGRTMAX) return "SIGRTMIN+" + std::to_string(sig - SIGRTMIN);
  return sigabbrev_np(sig) != nullptr ? std::string("SIG") + sigabbrev_np(sig) : std::to_string(sig);
}

using testing::occurrences;

// The program at its title screen with the keyboard protocol pushed; `extra` is added to the
// environment (the clock stands still).
std::unique_ptr<PtyProgram> startAtTitle(std::vector<std::string> extra) {
  PtyOptions options;
  options.keyboardProtocol = true;
  options.environment = {"CALCMETER_TEST_CLOCK=10:00:00.00", "CALCMETER_TEST_CLOCK_FROZEN=1"};
  options.environment.insert(options.environment.end(), extra.begin(), extra.end());
  auto program = std::make_unique<PtyProgram>(CALCMETER_TEST_CLOCK_PROGRAM, std::vector<std::string>{}, options);
  EXPECT_TRUE(program->waitUntil(
      [&] {
        return program->terminal().rowText(24).find("Share it freely!") != std::string::npos &&
               occurrences(program->written(), "\x1b[>3u") == 1;
      },
      limit))
      << program->written();
  return program;
}

// Settings as at the start, the cursor shown, attributes reset (text written after the end has
// the terminal's own colours), the keyboard protocol popped as often as it was pushed.
void expectTerminalGivenBack(PtyProgram& program) {
  EXPECT_EQ(program.settings(), program.settingsAtStart());
  const testing::SeenCursor cursor = program.terminal().cursor();
  EXPECT_TRUE(cursor.visible);
  program.terminal().feed("x");
  const testing::SeenCell cell = program.terminal().cell(cursor.row, cursor.column);
  EXPECT_EQ(cell.foreground, -1);
  EXPECT_EQ(cell.background, -1);
  EXPECT_EQ(occurrences(program.written(), "\x1b[<u"), occurrences(program.written(), "\x1b[>3u"));
}

// A termination request ends the program through its shutdown with 128 + N; every other signal
// by its own default action.
void expectEndedBy(const PtyResult& result, int sig) {
  if (terminationRequest(sig)) {
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exitCode, 128 + sig);
  } else {
    EXPECT_EQ(result.signal, sig);
  }
}

// Runs `ending` for every signal at once, each on a program of its own, and returns the signals
// this system could not send (an emulator's own).
std::vector<int> endEachInParallel(const std::vector<int>& signals, const std::function<bool(int)>& ending) {
  std::mutex mutex;
  std::vector<int> unsendable;
  std::vector<std::thread> runs;
  for (int sig : signals) {
    runs.emplace_back([&, sig] {
      SCOPED_TRACE(nameOf(sig));
      if (!ending(sig)) {
        std::lock_guard guard(mutex);
        unsendable.push_back(sig);
      }
    });
  }
  for (std::thread& run : runs) run.join();
  return unsendable;
}

// Sends sig to the program; false, and the program ended otherwise, when the system cannot send it.
bool sendAndCheck(PtyProgram& program, int sig) {
  if (kill(program.pid(), sig) != 0) {
    EXPECT_EQ(errno, EINVAL) << std::strerror(errno);
    return false;
  }
  const PtyResult result = program.finish(limit);
  expectEndedBy(result, sig);
  expectTerminalGivenBack(program);
  return true;
}

void skipIfAnyUnsendable(const std::vector<int>& unsendable) {
  if (unsendable.empty()) return;
  std::string names;
  for (int sig : unsendable) names.append(" ").append(nameOf(sig));
  GTEST_SKIP() << "this system cannot send" << names << "; every other signal was checked";
}

TEST(EndingSignals, EachGivesTheTerminalBackAndEndsWithItsOwnStatus) {
  const std::vector<int> signals{SIGTERM, SIGINT,  SIGQUIT,   SIGHUP,  SIGSEGV,   SIGABRT,    SIGXCPU,
                                 SIGXFSZ, SIGUSR1, SIGUSR2,   SIGPROF, SIGVTALRM, SIGIO,      SIGPWR,
                                 SIGSYS,  SIGTRAP, SIGALRM,   SIGSTKFLT, SIGFPE,  SIGRTMIN,   SIGRTMIN + 1,
                                 (SIGRTMIN + SIGRTMAX) / 2,  SIGRTMAX - 1, SIGRTMAX};
  skipIfAnyUnsendable(endEachInParallel(signals, [](int sig) {
    // SIGFPE on the emulation path, where the engine has no coprocessor traps to take.
    auto program = startAtTitle(sig == SIGFPE ? std::vector<std::string>{"NO87=1"} : std::vector<std::string>{});
    return sendAndCheck(*program, sig);
  }));
}

// Several fatal signals at once, taken on different threads: the first ends the program, and the
// terminal is given back whole before it does, the protocol popped once. The race is short, so
// a dozen programs take a burst each.
TEST(EndingSignals, BurstOfFatalSignalsGivesTheTerminalBackWholeAndOnce) {
  const std::vector<int> burst{SIGUSR1, SIGUSR2, SIGPROF, SIGVTALRM, SIGIO, SIGXCPU, SIGRTMIN, SIGRTMIN + 1};
  std::vector<std::thread> rounds;
  for (int round = 0; round < 12; ++round) {
    rounds.emplace_back([&] {
      auto program = startAtTitle({});
      for (int sig : burst) kill(program->pid(), sig);
      const PtyResult result = program->finish(limit);
      EXPECT_NE(std::find(burst.begin(), burst.end(), result.signal), burst.end()) << result.signal;
      expectTerminalGivenBack(*program);
      EXPECT_EQ(occurrences(program->written(), "\x1b[<u"), 1U);
    });
  }
  for (std::thread& round : rounds) round.join();
}

// At the prompt after a run-time error (a printer echo with no spooler to take it: Device I/O
// error), a signal ends the wait and the program as it would anywhere else.
TEST(EndingSignals, AtTheEndPromptEachEndsWithItsOwnStatus) {
  const std::string noSpooler = ::testing::TempDir() + "calcmeter-no-spooler";
  std::filesystem::create_directories(noSpooler);
  // Under the thread sanitizer a SIGALRM at the prompt ends the program before the program's own
  // handler has given the terminal back: the sanitizer delivers signals its own way.
  std::vector<int> signals{SIGTERM, SIGHUP, SIGUSR1};
  if (!testing::underThreadSanitizer()) signals.push_back(SIGALRM);
  skipIfAnyUnsendable(endEachInParallel(signals, [&](int sig) {
    auto program = startAtTitle({"PATH=" + noSpooler});
    program->type("\x10");  // Ctrl+P: the echo on
    EXPECT_TRUE(program->waitForText("Hit any key to return to system", limit)) << program->written();
    return sendAndCheck(*program, sig);
  }));
  if (testing::underThreadSanitizer()) {
    GTEST_SKIP() << "SIGALRM left out under the thread sanitizer, whose own signal delivery ends the program "
                    "before the program's handler runs; the other signals were checked";
  }
}

}  // namespace
}  // namespace calcmeter
