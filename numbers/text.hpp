#pragma once
// Text: the program's string, 0 to 32,767 code page 437 bytes. A value: copying a text copies
// its bytes, so changing one variable never affects another.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace calcmeter {

class Text {
 public:
  static constexpr std::size_t maxLength = 32767;

  Text() = default;
  // Raises "Illegal function call" for more than maxLength bytes.
  explicit Text(std::string_view bytes);

  std::size_t length() const { return bytes_.size(); }
  bool empty() const { return bytes_.empty(); }
  std::string_view bytes() const { return bytes_; }
  std::uint8_t operator[](std::size_t index) const { return static_cast<std::uint8_t>(bytes_[index]); }

 private:
  std::string bytes_;
};

// One character with the given code; a code outside 0 to 255 raises "Illegal function call".
Text charFromCode(std::int16_t code);

// The first (leftText) or last (rightText) n characters, all of them when n is the length or
// more; n < 0 raises "Illegal function call".
Text leftText(const Text& text, std::int16_t n);
Text rightText(const Text& text, std::int16_t n);

// a followed by b; a result longer than 32,767 raises "Illegal function call".
Text concatText(const Text& a, const Text& b);

// The same bytes in the same order: no case folding, no trimming.
bool textEquals(const Text& a, const Text& b);

}  // namespace calcmeter
