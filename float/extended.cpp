#include "float/extended.hpp"

#include <charconv>

namespace calcmeter {

std::string toHex(Extended value) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string text(20, '0');
  for (int i = 0; i < 4; ++i) text[3 - i] = digits[(value.signExponent >> (4 * i)) & 0xF];
  for (int i = 0; i < 16; ++i) text[19 - i] = digits[(value.significand >> (4 * i)) & 0xF];
  return text;
}

std::optional<Extended> extendedFromHex(std::string_view hex) {
  if (hex.size() != 20) return std::nullopt;
  Extended value;
  const auto parse = [](std::string_view part, auto& out) {
    const auto [end, fault] = std::from_chars(part.data(), part.data() + part.size(), out, 16);
    return fault == std::errc{} && end == part.data() + part.size();
  };
  if (!parse(hex.substr(0, 4), value.signExponent) || !parse(hex.substr(4), value.significand)) {
    return std::nullopt;
  }
  return value;
}

}  // namespace calcmeter
