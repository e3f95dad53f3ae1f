#include "keys/traps.hpp"

#include "runtime/deferred_error.hpp"
#include "runtime/error_codes.hpp"
#include "runtime/program_end.hpp"
#include "runtime/termination.hpp"

namespace calcmeter {

KeyTraps::KeyTraps(KeyboardLink& link, bool keyboardHasF11F12) : link_(link), keyboardHasF11F12_(keyboardHasF11F12) {
  for (auto& intercepted : link_.intercepted) intercepted.store(false, std::memory_order_release);
}

bool KeyTraps::valid(int key) const {
  if (key >= 1 && key <= 25) return true;
  return (key == 30 || key == 31) && keyboardHasF11F12_;
}

void KeyTraps::requireValid(int key, bool zeroAllowed) const {
  if (!(valid(key) || (zeroAllowed && key == 0))) raiseError(error::illegalFunctionCall);
}

template <class Change>
void KeyTraps::forEachAddressed(int key, Change change) {
  requireValid(key, true);
  if (key != 0) {
    change(key);
    return;
  }
  for (int k = highestKeyNumber; k >= 1; --k) change(k);
}

void KeyTraps::setState(int key, TrapState state) {
  traps_[key].state = state;
  link_.intercepted[key].store(state != TrapState::disarmed, std::memory_order_release);
}

void KeyTraps::arm(int key) {
  forEachAddressed(key, [this](int k) {
    KeyTrap& t = traps_[k];
    const bool changed = t.state != TrapState::armed;
    setState(k, TrapState::armed);
    if (changed && t.rememberedPress && t.handler != nullptr) enqueue(k);
  });
}

void KeyTraps::disarm(int key) {
  forEachAddressed(key, [this](int k) {
    setState(k, TrapState::disarmed);
    traps_[k].rememberedPress = false;
  });
}

void KeyTraps::stop(int key) {
  forEachAddressed(key, [this](int k) { setState(k, TrapState::suspended); });
}

void KeyTraps::setHandler(int key, Routine handler) {
  requireValid(key, false);
  KeyTrap& t = traps_[key];
  t.handler = handler;
  if (t.state == TrapState::armed && t.rememberedPress) enqueue(key);
}

void KeyTraps::enqueue(int key) {
  // Without room the trap is not queued; its press stays remembered.
  if (queueCount_ == dispatchQueueSize) return;
  queue_[(queueHead_ + queueCount_) % dispatchQueueSize] = static_cast<std::uint8_t>(key);
  ++queueCount_;
  link_.eventFlag.store(true, std::memory_order_relaxed);
}

int KeyTraps::dequeue() {
  const int key = queue_[queueHead_];
  queueHead_ = (queueHead_ + 1) % dispatchQueueSize;
  --queueCount_;
  return key;
}

std::vector<int> KeyTraps::queuedKeys() const {
  std::vector<int> keys;
  for (int i = 0; i < queueCount_; ++i) keys.push_back(queue_[(queueHead_ + i) % dispatchQueueSize]);
  return keys;
}

void KeyTraps::applyOccurrenceRule(int key) {
  KeyTrap& t = traps_[key];
  if (t.rememberedPress) return;  // absorbed
  t.rememberedPress = true;
  if (t.state == TrapState::armed && t.handler != nullptr) enqueue(key);
}

void KeyTraps::setPaused(bool paused) {
  paused_ = paused;
  link_.paused.store(paused, std::memory_order_seq_cst);
}

bool KeyTraps::takeInOnePass() {
  bool found = false;
  if (link_.echoToggleRequested.exchange(false, std::memory_order_acquire)) {
    printerEcho_ = !printerEcho_;
    if (echoSwitch_ != nullptr) echoSwitch_();
    found = true;
  }
  for (int k = 1; k <= highestKeyNumber; ++k) {
    std::atomic<bool>& mark = link_.pressedMark[k];
    if (!mark.load(std::memory_order_relaxed) || !mark.exchange(false, std::memory_order_acquire)) continue;
    found = true;
    if (traps_[k].state != TrapState::disarmed) applyOccurrenceRule(k);
  }
  if (link_.pauseRequested.exchange(false, std::memory_order_acquire)) {
    setPaused(true);
    found = true;
  }
  if (link_.pauseEndRequested.exchange(false, std::memory_order_acquire)) {
    setPaused(false);
    found = true;
  }
  return found;
}

void KeyTraps::takeInPresses() {
  for (;;) {
    while (takeInOnePass()) {
    }
    if (!paused_) return;
    // The program stands still here until a key ends the pause. No key can come once the watch
    // has stopped reading, so that ends the pause too.
    if (link_.watchEnded.load(std::memory_order_acquire)) {
      setPaused(false);
      return;
    }
    link_.waitForWatch();
    endIfTerminationRequested();
  }
}

void KeyTraps::handleEvents() {
  // Cleared before anything is looked at: a mark the watch sets from now on raises it again.
  link_.eventFlag.exchange(false, std::memory_order_acq_rel);
  // After the clear, so a termination request that raised the flag just before is not lost.
  endIfTerminationRequested();
  raiseDeferredError();
  takeInPresses();
  if (queueCount_ == 0) return;
  // The next boundary looks at the queue again: one handler start per boundary.
  link_.eventFlag.store(true, std::memory_order_relaxed);
  const int key = dequeue();
  traps_[key].rememberedPress = false;
  setState(key, TrapState::suspended);
  // The report points at the entry of the handler that could not start.
  if (activations_ == mostActivations) {
    raiseErrorAt(error::outOfStackSpace, reinterpret_cast<std::uintptr_t>(traps_[key].handler));
  }
  ++activations_;
  enter(traps_[key].handler);
}

}  // namespace calcmeter
