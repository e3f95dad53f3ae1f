#pragma once
// A key as the PC keyboard reports it: scan code, the character or extended code it yields, the
// Shift, Ctrl and Alt state, and whether it was pressed, repeated or released.
#include <cstdint>

namespace calcmeter {

enum class KeyAction : std::uint8_t { press, repeat, release };

// Modifier bits, numbered as terminals number them in their ";m" parameter (m = 1 + bits).
namespace modifier {
inline constexpr std::uint8_t shift = 1;
inline constexpr std::uint8_t alt = 2;
inline constexpr std::uint8_t ctrl = 4;
inline constexpr std::uint8_t all = shift | alt | ctrl;
}  // namespace modifier

struct KeyEvent {
  std::uint8_t scanCode = 0;      // the PC keyboard's scan code; 0 for a key it does not have
  std::uint8_t character = 0;     // code page 437 character; 0 when the key yields none
  std::uint8_t extendedCode = 0;  // with character 0: the PC's extended code, or 0 for no code
  std::uint8_t modifiers = 0;     // modifier:: bits
  KeyAction action = KeyAction::press;

  // Shift, Ctrl, Alt and the lock keys on their own yield no code.
  bool yieldsCode() const { return character != 0 || extendedCode != 0; }
  bool isPress() const { return action != KeyAction::release; }
  bool has(std::uint8_t bits) const { return (modifiers & bits) != 0; }
  friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

}  // namespace calcmeter
