#pragma once
// The keyboard watch's rules for one key, in their fixed order: a trapped key is taken out and
// marked; the pause combination; the printer-echo combination; keys while paused; the rest goes
// to the type-ahead buffer.
#include <cstdint>

#include "keys/key_event.hpp"
#include "keys/keyboard_link.hpp"

namespace calcmeter {

// The key number of a trappable key (1 to 14, 30, 31), from its scan code alone; 0 for others.
int trapKeyNumber(std::uint8_t scanCode);

enum class WatchResult : std::uint8_t {
  trapped,      // marked for its trap; the press is consumed
  consumed,     // taken by the pause combination or while paused
  buffered,     // appended to the type-ahead buffer
  bufferFull,   // dropped: the buffer is full (the watch sounds the bell)
  ignored,      // yields no code (a release, Shift alone, a lock key)
};

// Terminal stand-ins: Ctrl+S and the Pause key pause (the PC's Ctrl+Num Lock); Ctrl+P and
// Ctrl+Print Screen toggle the printer echo.
bool isPauseCombination(const KeyEvent& key);
bool isPrinterEchoCombination(const KeyEvent& key);

// Sets the marks, requests and event flag the key calls for, or appends it to the type-ahead
// buffer; it does not wake a waiting program: the caller does, once for a batch of keys.
WatchResult sortKey(const KeyEvent& key, KeyboardLink& link);

}  // namespace calcmeter
