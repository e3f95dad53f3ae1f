#pragma once
// The key traps: one per key number, the dispatch queue of traps waiting for their handler, and
// the statement-boundary work of checkEvents after its flag test. Owned by the program's flow;
// only the pressed marks, requests and the event flag come from the keyboard watch (through the
// link).
#include <array>
#include <cstdint>
#include <vector>

#include "keys/keyboard_link.hpp"
#include "runtime/top_level.hpp"

namespace calcmeter {

enum class TrapState : std::uint8_t { disarmed, armed, suspended };

struct KeyTrap {
  TrapState state = TrapState::disarmed;
  bool rememberedPress = false;  // taken in and not yet handled; one flag, not a count
  Routine handler = nullptr;     // set by setHandler, never cleared
};

class KeyTraps {
 public:
  static constexpr int dispatchQueueSize = 41;
  // Handler starts never return; the one after this many ends the program.
  static constexpr int mostActivations = 91;

  explicit KeyTraps(KeyboardLink& link, bool keyboardHasF11F12 = true);
  KeyTraps(const KeyTraps&) = delete;
  KeyTraps& operator=(const KeyTraps&) = delete;

  // Key 0 addresses every trap, from 31 down to 1. An invalid key number raises "Illegal
  // function call" before any trap changes.
  void arm(int key);
  void disarm(int key);
  void stop(int key);
  // Key 0 is not allowed.
  void setHandler(int key, Routine handler);

  // Records what the watch has marked; holds while paused. Never starts a handler.
  void takeInPresses();
  // checkEvents once its flag test has found the flag set: takes the presses in and, when a trap
  // is queued, starts its handler, which does not return (a Transfer to the top-level loop).
  void handleEvents();

  const KeyTrap& trap(int key) const { return traps_[static_cast<std::size_t>(key)]; }
  std::vector<int> queuedKeys() const;
  int openActivations() const { return activations_; }
  bool paused() const { return paused_; }
  bool printerEcho() const { return printerEcho_; }
  // What else flips with the printer echo key (the console's echo switch); none by default.
  void setEchoSwitch(void (*onToggle)()) { echoSwitch_ = onToggle; }

 private:
  bool valid(int key) const;
  void requireValid(int key, bool zeroAllowed) const;
  template <class Change>
  void forEachAddressed(int key, Change change);
  void setState(int key, TrapState state);
  void enqueue(int key);
  int dequeue();
  void applyOccurrenceRule(int key);
  bool takeInOnePass();
  void setPaused(bool paused);

  KeyboardLink& link_;
  bool keyboardHasF11F12_;
  std::array<KeyTrap, highestKeyNumber + 1> traps_{};
  std::array<std::uint8_t, dispatchQueueSize> queue_{};
  int queueHead_ = 0;
  int queueCount_ = 0;
  int activations_ = 0;
  bool paused_ = false;
  bool printerEcho_ = false;
  void (*echoSwitch_)() = nullptr;
};

}  // namespace calcmeter
