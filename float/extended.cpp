/*
 * Writes an Extended as fixed-width hex and reads it back, refusing text of another length or with
 * a non-hex character.
 */
#include "float/extended.hpp"

#include <charconv>

namespace calcmeter {

std::string hexDigits(std::uint64_t bits, int digits) {
  std::string text(static_cast<std::size_t>(digits), '0');
  // Filled from the right, four bits a digit: 0x1a in 4 digits gives "001a", and higher bits are
  // dropped.
  for (int i = digits - 1; i >= 0; --i, bits >>= 4) text[static_cast<std::size_t>(i)] = "0123456789abcdef"[bits & 0xF];
  return text;
}

std::string toHex(Extended value) { return hexDigits(value.signExponent, 4) + hexDigits(value.significand, 16); }

std::optional<Extended> extendedFromHex(std::string_view hex) {
  if (hex.size() != 20) return std::nullopt;
  Extended value;
  const auto parse = [](std::string_view part, auto& out) {
    const auto [end, fault] = std::from_chars(part.data(), part.data() + part.size(), out, 16);
    // from_chars stops at a non-hex character without a fault, so "3ffg" is refused only by the
    // end check.
    return fault == std::errc{} && end == part.data() + part.size();
  };
  if (!parse(hex.substr(0, 4), value.signExponent) || !parse(hex.substr(4), value.significand)) {
    return std::nullopt;
  }
  return value;
}

}  // namespace calcmeter
