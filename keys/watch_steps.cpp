#include "keys/watch_steps.hpp"

#include "keys/pc_keyboard.hpp"

namespace calcmeter {
namespace {

// While paused, Shift and Ctrl keep their function and these keys do nothing at all. The
// stand-in pause keys count as Num Lock here, so letting go of Ctrl+S or Pause does not end the
// pause it has just begun (terminals with the keyboard protocol report releases).
bool idleWhilePaused(const KeyEvent& key) {
  switch (key.scanCode) {
    case scan::leftShift: case scan::rightShift: case scan::ctrl:
    case scan::alt: case scan::capsLock: case scan::numLock: case scan::scrollLock: case scan::insert:
      return true;
    case scan::s:
      return key.action == KeyAction::release;
    default:
      return false;
  }
}

// The mark before the flag: checkEvents clears the flag before it reads the marks. The watch
// wakes a waiting program once for all the keys of a read, after them.
void markPressed(int keyNumber, KeyboardLink& link) {
  link.pressedMark[keyNumber].store(true, std::memory_order_release);
  link.eventFlag.store(true, std::memory_order_release);
}

void request(std::atomic<bool>& what, KeyboardLink& link) {
  what.store(true, std::memory_order_release);
  link.eventFlag.store(true, std::memory_order_release);
}

}  // namespace

int trapKeyNumber(std::uint8_t scanCode) {
  if (scanCode >= 59 && scanCode <= 68) return scanCode - 58;
  switch (scanCode) {
    case 72: return 11;
    case 75: return 12;
    case 77: return 13;
    case 80: return 14;
    case 87: return 30;
    case 88: return 31;
    default: return 0;
  }
}

bool isPauseCombination(const KeyEvent& key) {
  return (key.scanCode == scan::numLock || key.scanCode == scan::s) && key.has(modifier::ctrl);
}

bool isPrinterEchoCombination(const KeyEvent& key) {
  if (!key.has(modifier::ctrl)) return false;
  return key.scanCode == scan::printScreen || (key.scanCode == scan::p && !key.has(modifier::alt));
}

WatchResult sortKey(const KeyEvent& key, KeyboardLink& link) {
  const bool paused = link.paused.load(std::memory_order_acquire);
  // 1. A trapped key; while paused a release counts as a press too.
  if (const int number = trapKeyNumber(key.scanCode);
      number != 0 && link.intercepted[number].load(std::memory_order_acquire) && (key.isPress() || paused)) {
    markPressed(number, link);
    return WatchResult::trapped;
  }
  // 2. The pause combination, consumed whether or not it pauses.
  if (isPauseCombination(key) && key.isPress()) {
    if (!key.has(modifier::alt) && !paused) request(link.pauseRequested, link);
    return WatchResult::consumed;
  }
  // 3. The printer-echo combination, which then goes on like any key.
  if (isPrinterEchoCombination(key) && key.isPress()) request(link.echoToggleRequested, link);
  // 4. While paused every other key, pressed or released, ends the pause and is consumed.
  if (paused) {
    if (!idleWhilePaused(key)) request(link.pauseEndRequested, link);
    return WatchResult::consumed;
  }
  // 5. The type-ahead buffer.
  if (!key.isPress() || !key.yieldsCode()) return WatchResult::ignored;
  return link.typeAhead.push({key.character, key.extendedCode}) ? WatchResult::buffered : WatchResult::bufferFull;
}

}  // namespace calcmeter
