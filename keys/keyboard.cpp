#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "keys/keyboard.hpp"
#include "keys/keyboard_link.hpp"
#include "keys/traps.hpp"
#include "keys/watch.hpp"
#include "runtime/end_prompt.hpp"
#include "runtime/job_control.hpp"
#include "runtime/shutdown.hpp"
#include "runtime/start_failure.hpp"
#include "runtime/termination.hpp"
#include "runtime/write_all.hpp"

namespace calcmeter {
namespace {

std::unique_ptr<KeyboardWatch> watch;
// The descriptor the keyboard protocol was turned on for; read by the emergency restore.
std::atomic<int> protocolFd{-1};
// Set while a stop from outside holds the protocol off; the continue wakes the watch through
// protocolAgain (made once, never closed: a signal handler writes to it) to turn it on again.
std::atomic<bool> protocolOffForStop{false};
int protocolAgain = -1;

void emergencyProtocolOff() {
  if (const int fd = protocolFd.exchange(-1); fd >= 0) writeLastBytes(fd, keyboardProtocolPop, false);
}

// The shell gets keys as typed while the program is stopped, not the protocol's encoding.
void protocolOffBeforeStop() {
  const int fd = protocolFd.load();
  if (fd < 0) return;
  writeAllWithin(fd, keyboardProtocolPop, stopWaitMilliseconds);
  protocolOffForStop.store(true);
}

void protocolOnAfterContinue() {
  if (!protocolOffForStop.exchange(false)) return;
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t ignored = write(protocolAgain, &one, sizeof one);
}

// The end prompt's key: the first key pressed after the call, taken from the watch, which would
// otherwise race the prompt for the terminal's bytes.
void waitForFreshKeystroke() {
  KeyboardLink& link = programKeyboardLink();
  const std::uint32_t before = link.keyPresses.load(std::memory_order_acquire);
  while (link.keyPresses.load(std::memory_order_acquire) == before && !link.watchEnded.load() &&
         pendingTerminationSignal() == 0) {
    link.waitForWatch();
  }
}

}  // namespace

KeyboardLink& programKeyboardLink() {
  static KeyboardLink link(eventPending);
  return link;
}

KeyTraps& programKeyTraps() {
  static KeyTraps traps(programKeyboardLink());
  return traps;
}

void handlePendingEvents() { programKeyTraps().handleEvents(); }
void takeInPresses() { programKeyTraps().takeInPresses(); }

void armKey(int key) { programKeyTraps().arm(key); }
void disarmKey(int key) { programKeyTraps().disarm(key); }
void stopKey(int key) { programKeyTraps().stop(key); }
void setKeyHandler(int key, Routine handler) { programKeyTraps().setHandler(key, handler); }
void setPrinterEchoSwitch(void (*onToggle)()) { programKeyTraps().setEchoSwitch(onToggle); }

void startKeyboardWatch(int terminalFd, int outputFd) {
  if (watch) return;
  WatchOptions options;
  const char* term = std::getenv("TERM");
  options.family = terminalFamilyOf(term != nullptr ? term : "");
  options.protocolFdAnnouncement = &protocolFd;
  if (protocolAgain < 0) {
    protocolAgain = acquired(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK), "a wake-up descriptor for the keyboard protocol");
  }
  options.protocolAgainFd = protocolAgain;
  programKeyTraps();  // the traps exist before the first key is sorted
  watch = std::make_unique<KeyboardWatch>(programKeyboardLink(), terminalFd, outputFd, options);
  joinShutdown(ShutdownStep::stopKeyboardWatch, stopKeyboardWatch);
  joinEmergencyRestore(emergencyProtocolOff);
  joinJobControl(protocolOffBeforeStop, protocolOnAfterContinue);
  setEndPromptKeystrokeWait(waitForFreshKeystroke);
}

void waitForKeyboard(int milliseconds) {
  if (watch) {
    programKeyboardLink().waitForWatchFor(milliseconds);
  } else {
    // Nothing can wake us early; still no spinning.
    usleep(static_cast<useconds_t>(milliseconds) * 1000);
  }
}

void stopKeyboardWatch() {
  if (!watch) return;
  setEndPromptKeystrokeWait(nullptr);
  leaveEmergencyRestore(emergencyProtocolOff);
  leaveJobControl(protocolOffBeforeStop, protocolOnAfterContinue);
  watch->stop();
  watch.reset();
  leaveShutdown(ShutdownStep::stopKeyboardWatch, stopKeyboardWatch);
}

}  // namespace calcmeter
