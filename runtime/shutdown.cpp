#include "runtime/shutdown.hpp"

#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <utility>

#include "runtime/console_flags.hpp"
#include "runtime/end_prompt.hpp"

namespace calcmeter {
namespace {

// A few services share a step (the keyboard watch and the timer share one); four is plenty.
constexpr int slotsPerStep = 4;
using StepSlots = std::array<StopFunction, slotsPerStep>;

std::array<StepSlots, shutdownStepCount> stopSteps{};
// Read from a signal handler, so each slot is an atomic pointer.
std::array<std::atomic<StopFunction>, 4> emergencyRestores{};
std::atomic<bool> started{false};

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

bool shutdownStarted() { return started.load(); }

void runShutdown(int exitCode, bool errorCurrent) {
  if (started.exchange(true)) _exit(exitCode);
  runStep(ShutdownStep::stopSpeaker);
  if (errorCurrent && !consoleFlags().inputRedirected && !consoleFlags().outputRedirected) {
    showEndPrompt();
  }
  runStep(ShutdownStep::restoreConsole);
  runStep(ShutdownStep::removeKeyboardAndTimers);
  runStep(ShutdownStep::restoreBreakSetting);
  runStep(ShutdownStep::restoreFaultHandlers);
  runStep(ShutdownStep::stopEngine);
  // _exit, not exit: the services' threads are stopped and nothing buffered remains, and static
  // destructors must not run while a signal watcher may still be waiting.
  _exit(exitCode);
}

}  // namespace calcmeter
