#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "keys/keyboard.hpp"
#include "keys/keyboard_link.hpp"
#include "keys/traps.hpp"
#include "keys/watch.hpp"
#include "runtime/end_prompt.hpp"
#include "runtime/shutdown.hpp"
#include "runtime/termination.hpp"

namespace calcmeter {
namespace {

std::unique_ptr<KeyboardWatch> watch;
// The descriptor the keyboard protocol was turned on for; read by the emergency restore.
std::atomic<int> protocolFd{-1};

void emergencyProtocolOff() {
  constexpr char pop[] = "\x1b[<u";
  if (const int fd = protocolFd.exchange(-1); fd >= 0) {
    [[maybe_unused]] const ssize_t ignored = write(fd, pop, sizeof pop - 1);
  }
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
  programKeyTraps();  // the traps exist before the first key is sorted
  watch = std::make_unique<KeyboardWatch>(programKeyboardLink(), terminalFd, outputFd, options);
  joinShutdown(ShutdownStep::stopKeyboardWatch, stopKeyboardWatch);
  joinEmergencyRestore(emergencyProtocolOff);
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
  watch->stop();
  watch.reset();
  leaveShutdown(ShutdownStep::stopKeyboardWatch, stopKeyboardWatch);
}

}  // namespace calcmeter
