#include "runtime/shutdown.hpp"

#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <utility>

#include "runtime/console_flags.hpp"
#include "runtime/end_prompt.hpp"
#include "runtime/standard_error.hpp"
#include "runtime/termination.hpp"
#include "runtime/write_all.hpp"

namespace calcmeter {
namespace {

// A few services share a step (the keyboard watch and the timer share one); four is plenty.
constexpr int slotsPerStep = 4;
using StepSlots = std::array<StopFunction, slotsPerStep>;

std::array<StepSlots, shutdownStepCount> stopSteps{};
// Read from a signal handler, so each slot is an atomic pointer.
std::array<std::atomic<StopFunction>, 4> emergencyRestores{};
// How the program ends, once it does: by the shutdown, or by an end that skips it.
enum class Ending { none, shutdown, emergency };
std::atomic<Ending> ending{Ending::none};
// The exit code of the shutdown under way, for the deadline's handler.
std::atomic<int> endingExitCode{0};
// How long a terminal has at the end to take the last frame and the restore. One that takes
// nothing meanwhile (nobody reads it) loses the frames it has not taken, and gets the restore.
constexpr int endOutputMilliseconds = 1000;

StepSlots& slotsOf(ShutdownStep step) { return stopSteps[static_cast<int>(step)]; }

void runStep(ShutdownStep step) {
  StepSlots& slots = slotsOf(step);
  for (int i = slotsPerStep - 1; i >= 0; --i) {
    // Cleared before the call, so a step never runs twice.
    if (StopFunction stop = std::exchange(slots[i], nullptr)) stop();
  }
}

}  // namespace

void joinShutdown(ShutdownStep step, StopFunction stop) {
  for (StopFunction& slot : slotsOf(step)) {
    if (slot == nullptr || slot == stop) {
      slot = stop;
      return;
    }
  }
  // Every slot taken: a programming fault, found at once by the tests.
  std::abort();
}

void leaveShutdown(ShutdownStep step, StopFunction stop) {
  for (StopFunction& slot : slotsOf(step)) {
    if (slot == stop) slot = nullptr;
  }
}

void joinEmergencyRestore(StopFunction restore) {
  for (auto& slot : emergencyRestores) {
    StopFunction expected = nullptr;
    if (slot.load() == restore || slot.compare_exchange_strong(expected, restore)) return;
  }
  std::abort();
}

void leaveEmergencyRestore(StopFunction restore) {
  for (auto& slot : emergencyRestores) {
    StopFunction expected = restore;
    slot.compare_exchange_strong(expected, nullptr);
  }
}

void runEmergencyRestores() {
  for (auto& slot : emergencyRestores) {
    if (StopFunction restore = slot.exchange(nullptr)) restore();
  }
}

bool shutdownStarted() { return ending.load() != Ending::none; }

bool takeOverFromShutdown() {
  Ending expected = Ending::none;
  return ending.compare_exchange_strong(expected, Ending::emergency);
}

namespace {
// True while the deadline's alarm is set.
std::atomic<bool> deadlineSet{false};

void setDeadline(bool on) {
  if (on) deadlineSet.store(true);
  alarm(on ? shutdownLimitSeconds : 0);
  if (!on) deadlineSet.store(false);
}
}  // namespace

int installShutdownDeadline() {
  struct sigaction action {};
  action.sa_sigaction = [](int sig, siginfo_t* info, void*) {
    // The deadline's alarm comes from the kernel while it is set (SI_KERNEL, a code no other
    // process can send); any other SIGALRM (kill, sigqueue, an alarm set before the program was
    // started) is a signal from outside like any other.
    if (info->si_code != SI_KERNEL || !deadlineSet.load()) dieOfSignal(sig);
    runEmergencyRestores();
    _exit(endingExitCode.load());
  };
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  return sigaction(SIGALRM, &action, nullptr);
}

namespace {
std::string_view closingNote;
}  // namespace

void runShutdownWithNote(int exitCode, std::string_view note) {
  closingNote = note;
  runShutdown(exitCode, false);
}

void runShutdown(int exitCode, bool errorCurrent) {
  Ending expected = Ending::none;
  if (!ending.compare_exchange_strong(expected, Ending::shutdown)) {
    // The emergency end is giving the terminal back and ends the process: wait for it.
    if (expected == Ending::emergency) {
      for (;;) pause();
    }
    _exit(exitCode);
  }
  endingExitCode.store(exitCode);
  setDeadline(true);
  runStep(ShutdownStep::stopSpeaker);
  if (errorCurrent && !consoleFlags().inputRedirected && !consoleFlags().outputRedirected) {
    // The prompt waits for the user, as long as it takes.
    setDeadline(false);
    showEndPrompt();
    // A termination request that ended the wait decides the exit code, as it does anywhere else.
    if (const int sig = pendingTerminationSignal()) endingExitCode.store(exitCode = 128 + sig);
    setDeadline(true);
  }
  limitWaitsForRoom(endOutputMilliseconds);
  runStep(ShutdownStep::stopKeyboardWatch);
  runStep(ShutdownStep::restoreConsole);
  runStep(ShutdownStep::removeKeyboardAndTimers);
  runStep(ShutdownStep::restoreBreakSetting);
  runStep(ShutdownStep::restoreFaultHandlers);
  runStep(ShutdownStep::stopEngine);
  if (!closingNote.empty()) writeToStandardError(closingNote);
  // _exit, not exit: the services' threads are stopped and nothing buffered remains, and static
  // destructors must not run while a signal watcher may still be waiting.
  _exit(exitCode);
}

}  // namespace calcmeter
