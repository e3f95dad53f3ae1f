#pragma once
// The PC keyboard's view of a key: which scan code it has and which character or extended code
// it yields with Shift, Ctrl or Alt held. Terminal decoding names the key; these tables say what
// the PC would have delivered for it.
#include <cstdint>

#include "keys/key_event.hpp"

namespace calcmeter {

// Keys that have no character of their own, as a terminal reports them.
enum class NamedKey : std::uint8_t {
  f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12,
  up, down, right, left, home, end, pageUp, pageDown, insert, del, center,
  escape, enter, tab, backspace,
  printScreen, pause, capsLock, numLock, scrollLock, shiftKey, ctrlKey, altKey,
};

constexpr NamedKey functionKey(int number) { return static_cast<NamedKey>(static_cast<int>(NamedKey::f1) + number - 1); }

// With several modifiers held, Alt decides over Ctrl and Ctrl over Shift, as on the PC.
KeyEvent pcKey(NamedKey key, std::uint8_t modifiers, KeyAction action = KeyAction::press);

// A character key: an ASCII code 32 to 126 or a code page 437 code 128 to 255, as typed (Shift
// already applied). Ctrl and Alt turn it into the control character or the Alt extended code.
KeyEvent pcCharacterKey(std::uint8_t character, std::uint8_t modifiers, KeyAction action = KeyAction::press);

// Scan codes the keyboard watch looks for.
namespace scan {
inline constexpr std::uint8_t p = 25;
inline constexpr std::uint8_t ctrl = 29;
inline constexpr std::uint8_t s = 31;
inline constexpr std::uint8_t leftShift = 42;
inline constexpr std::uint8_t rightShift = 54;
inline constexpr std::uint8_t printScreen = 55;
inline constexpr std::uint8_t alt = 56;
inline constexpr std::uint8_t capsLock = 58;
inline constexpr std::uint8_t numLock = 69;
inline constexpr std::uint8_t scrollLock = 70;
inline constexpr std::uint8_t insert = 82;
}  // namespace scan

}  // namespace calcmeter
