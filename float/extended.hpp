#pragma once
// The x87 extended format: a 64-bit significand with an explicit integer bit, a 15-bit exponent
// biased by 16383 and a sign. Values pass between the engine's paths, the tools and the tests in
// this form; in memory it is the unit's own ten bytes, significand first, little-endian.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace calcmeter {

struct Extended {
  std::uint64_t significand = 0;
  std::uint16_t signExponent = 0;

  static constexpr int exponentBias = 16383;
  static constexpr std::uint16_t maxExponentField = 0x7FFF;

  constexpr bool negative() const { return (signExponent & 0x8000) != 0; }
  constexpr std::uint16_t exponentField() const { return signExponent & 0x7FFF; }
  constexpr bool operator==(const Extended&) const = default;
};

// 20 hex digits: the sign-and-exponent word, then the significand ("3fff8000000000000000" is 1).
std::string toHex(Extended value);
// The low `digits` hex digits of bits, leading zeros kept ("3f800000" for a single's 1).
std::string hexDigits(std::uint64_t bits, int digits);
std::optional<Extended> extendedFromHex(std::string_view hex);

}  // namespace calcmeter
