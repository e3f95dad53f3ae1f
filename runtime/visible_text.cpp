#include "runtime/visible_text.hpp"

#include <cstdint>

#include "runtime/locale_codeset.hpp"

namespace calcmeter {
namespace {

bool isContinuation(std::uint8_t byte) { return (byte & 0xC0) == 0x80; }

// The length of the well-formed UTF-8 character at the start of text (no overlong forms, no
// surrogates, nothing above U+10FFFF), or 0 when none starts there.
std::size_t utf8CharacterLength(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(0);
  std::size_t length = 0;
  std::uint8_t low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // below: overlong
    if (lead == 0xED) high = 0x9F;  // above: surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // below: overlong
    if (lead == 0xF4) high = 0x8F;  // above: beyond U+10FFFF
  } else {
    return 0;
  }
  if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (!isContinuation(byte(i))) return 0;
  }
  return length;
}

void appendCaret(std::string& out, std::uint8_t control) {
  out += '^';
  out += static_cast<char>(control ^ 0x40);  // 0x1B -> '[', 0x7F -> '?'
}

void appendHex(std::string& out, std::string_view bytes) {
  constexpr char digits[] = "0123456789abcdef";
  for (const char c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    out += "\\x";
    out += digits[byte >> 4];
    out += digits[byte & 0xF];
  }
}

bool isC0OrDelete(std::uint8_t byte) { return byte < 0x20 || byte == 0x7F; }
bool isC1(std::uint8_t byte) { return byte >= 0x80 && byte <= 0x9F; }

// Appends the visible form of the character at the start of text; returns how many bytes it took.
std::size_t appendVisibleCharacter(std::string& out, std::string_view text, TerminalEncoding encoding) {
  const auto byte = static_cast<std::uint8_t>(text[0]);
  if (isC0OrDelete(byte)) {
    appendCaret(out, byte);
    return 1;
  }
  if (byte < 0x80 || (encoding == TerminalEncoding::eightBit && !isC1(byte))) {
    out += text[0];
    return 1;
  }
  if (encoding == TerminalEncoding::eightBit) {
    appendHex(out, text.substr(0, 1));
    return 1;
  }
  const std::size_t length = utf8CharacterLength(text);
  const bool c1 = length == 2 && byte == 0xC2 && isC1(static_cast<std::uint8_t>(text[1]));  // U+0080 to U+009F
  if (length == 0 || c1) {
    const std::size_t taken = c1 ? 2 : 1;
    appendHex(out, text.substr(0, taken));
    return taken;
  }
  out += text.substr(0, length);
  return length;
}

}  // namespace

std::string visibleText(std::string_view text, TerminalEncoding encoding) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) text.remove_prefix(appendVisibleCharacter(out, text, encoding));
  return out;
}

std::string visibleText(std::string_view text) {
  return visibleText(text, isUtf8Codeset(localeCodeset()) ? TerminalEncoding::utf8 : TerminalEncoding::eightBit);
}

}  // namespace calcmeter
