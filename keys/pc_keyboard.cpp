#include "keys/pc_keyboard.hpp"

#include <array>
#include <string_view>

namespace calcmeter {
namespace {

// What a key yields in one shift state: a character, an extended code, or nothing.
struct Yield {
  std::uint8_t character;
  std::uint8_t extended;
};
constexpr Yield ch(int c) { return {static_cast<std::uint8_t>(c), 0}; }
constexpr Yield ex(int e) { return {0, static_cast<std::uint8_t>(e)}; }
constexpr Yield none{0, 0};

struct NamedKeyRow {
  std::uint8_t scanCode;
  Yield plain, shifted, ctrl, alt;
};

constexpr NamedKeyRow functionRow(int n) {  // F1 to F10
  return {static_cast<std::uint8_t>(58 + n), ex(58 + n), ex(83 + n), ex(93 + n), ex(103 + n)};
}

// Indexed by NamedKey.
constexpr std::array<NamedKeyRow, 35> namedKeys{{
    functionRow(1), functionRow(2), functionRow(3), functionRow(4), functionRow(5),
    functionRow(6), functionRow(7), functionRow(8), functionRow(9), functionRow(10),
    {87, ex(133), ex(135), ex(137), ex(139)},  // F11
    {88, ex(134), ex(136), ex(138), ex(140)},  // F12
    {72, ex(72), ex(72), ex(141), ex(152)},    // up
    {80, ex(80), ex(80), ex(145), ex(160)},    // down
    {77, ex(77), ex(77), ex(116), ex(157)},    // right
    {75, ex(75), ex(75), ex(115), ex(155)},    // left
    {71, ex(71), ex(71), ex(119), ex(151)},    // home
    {79, ex(79), ex(79), ex(117), ex(159)},    // end
    {73, ex(73), ex(73), ex(132), ex(153)},    // page up
    {81, ex(81), ex(81), ex(118), ex(161)},    // page down
    {82, ex(82), ex(82), ex(146), ex(162)},    // insert
    {83, ex(83), ex(83), ex(147), ex(163)},    // delete
    {76, ex(76), ex(76), ex(143), none},       // keypad centre
    {1, ch(27), ch(27), ch(27), ex(1)},        // escape
    {28, ch(13), ch(13), ch(10), ex(28)},      // enter
    {15, ch(9), ex(15), ex(148), ex(165)},     // tab
    {14, ch(8), ch(8), ch(127), ex(14)},       // backspace
    {scan::printScreen, none, none, ex(114), none},
    {scan::numLock, none, none, none, none},   // pause: the PC's Pause key is Ctrl+Num Lock
    {scan::capsLock, none, none, none, none},
    {scan::numLock, none, none, none, none},
    {scan::scrollLock, none, none, none, none},
    {scan::leftShift, none, none, none, none},
    {scan::ctrl, none, none, none, none},
    {scan::alt, none, none, none, none},
}};

// Scan codes of the US layout for ASCII 32 to 126; a shifted symbol has its key's code.
constexpr std::uint8_t asciiScanCode(std::uint8_t c) {
  constexpr std::string_view rows[] = {
      "1234567890-=", "qwertyuiop[]", "asdfghjkl;'`", "\\zxcvbnm,./",
      "!@#$%^&*()_+", "QWERTYUIOP{}", "ASDFGHJKL:\"~", "|ZXCVBNM<>?",
  };
  constexpr std::uint8_t firstScan[] = {2, 16, 30, 43};
  if (c == ' ') return 57;
  for (int r = 0; r < 8; ++r) {
    const auto at = rows[r].find(static_cast<char>(c));
    if (at != std::string_view::npos) return static_cast<std::uint8_t>(firstScan[r % 4] + at);
  }
  return 0;
}

// The extended code of Alt with a character key, from the key's scan code.
constexpr std::uint8_t altCode(std::uint8_t scanCode) {
  if (scanCode >= 2 && scanCode <= 11) return static_cast<std::uint8_t>(scanCode + 118);  // digits
  if (scanCode == 12) return 130;
  if (scanCode == 13) return 131;
  if (scanCode >= 16 && scanCode <= 53) return scanCode;  // letters and the other symbol keys
  return 0;
}

// What Ctrl makes of a character key; none where the PC yields nothing.
constexpr Yield ctrlYield(std::uint8_t c) {
  if (c >= 'a' && c <= 'z') return ch(c - 'a' + 1);
  if (c >= 'A' && c <= 'Z') return ch(c - 'A' + 1);
  switch (c) {
    case '[': case '{': return ch(27);
    case '\\': case '|': return ch(28);
    case ']': case '}': return ch(29);
    case '6': case '^': return ch(30);
    case '-': case '_': return ch(31);
    case '2': case '@': return ex(3);
    case ' ': return ch(' ');
    default: return none;
  }
}

Yield choose(const NamedKeyRow& row, std::uint8_t modifiers) {
  if (modifiers & modifier::alt) return row.alt;
  if (modifiers & modifier::ctrl) return row.ctrl;
  if (modifiers & modifier::shift) return row.shifted;
  return row.plain;
}

KeyEvent make(std::uint8_t scanCode, Yield yield, std::uint8_t modifiers, KeyAction action) {
  return KeyEvent{scanCode, yield.character, yield.extended, static_cast<std::uint8_t>(modifiers & modifier::all), action};
}

}  // namespace

KeyEvent pcKey(NamedKey key, std::uint8_t modifiers, KeyAction action) {
  const NamedKeyRow& row = namedKeys[static_cast<std::size_t>(key)];
  if (key == NamedKey::pause) {
    // Ctrl+Pause is the break combination, which the PC keeps on Scroll Lock's key.
    if (modifiers & modifier::ctrl) return make(scan::scrollLock, none, modifiers, action);
    return make(scan::numLock, none, modifiers | modifier::ctrl, action);
  }
  return make(row.scanCode, choose(row, modifiers), modifiers, action);
}

KeyEvent pcCharacterKey(std::uint8_t character, std::uint8_t modifiers, KeyAction action) {
  if ((modifiers & modifier::shift) && character >= 'a' && character <= 'z') character = static_cast<std::uint8_t>(character - 32);
  const std::uint8_t scanCode = character < 128 ? asciiScanCode(character) : 0;
  Yield yield = ch(character);
  if (modifiers & modifier::alt) {
    if (const std::uint8_t code = altCode(scanCode)) yield = ex(code);
  } else if (modifiers & modifier::ctrl) {
    yield = character < 128 ? ctrlYield(character) : none;
  }
  return make(scanCode, yield, modifiers, action);
}

}  // namespace calcmeter
