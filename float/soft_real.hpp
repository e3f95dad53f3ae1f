#pragma once
// The emulation path's working value: an Extended number unpacked into sign, exponent, 64-bit
// significand and class, so that every operation reads its operands without decoding bit fields.
//
// Finite non-zero values are kept normalised, the significand's top bit set, also when the value
// is a denormal of the format: its exponent is then 0 or below. The value is
//     significand * 2^(exponent - 16383 - 63).
// Zero has significand 0; an infinity has significand 2^63; a NaN keeps its encoded significand.
// Encodings the program never makes (an integer bit that disagrees with the exponent field) are
// unpacked as `unsupported`, which every operation treats as an invalid operand, as the unit does
// with its unnormals; only the pseudo-denormal (exponent field 0, integer bit set) has a value,
// the one the unit gives it.
#include <cstdint>

#include "float/extended.hpp"

namespace calcmeter {

enum class SoftClass : std::uint8_t { zero, normal, denormal, infinity, nan, unsupported };

// The directions a result can be rounded in to a whole number.
enum class SoftRounding : std::uint8_t { nearest, down, up, towardZero };

// Sixteen bytes without padding: a result returned in two registers is then stored as two whole
// 8-byte words, which the next operation's loads take straight from the store. With a padding
// byte the compiler stored each member on its own, and a copy's 8-byte load of the upper word
// could not be served by those narrower stores: a stall on every result.
struct SoftReal {
  std::uint64_t significand = 0;
  std::int32_t exponent = 0;
  bool negative = false;
  SoftClass kind = SoftClass::zero;
  std::uint16_t unused = 0;  // fills the padding; always 0
};
static_assert(sizeof(SoftReal) == 16);

namespace soft {
// The 128-bit integer of the compiler, for products, quotients and guard bits.
__extension__ typedef unsigned __int128 u128;

inline constexpr std::int32_t bias = 16383;
inline constexpr std::int32_t maxExponent = 0x7FFF;
inline constexpr std::uint64_t integerBit = std::uint64_t{1} << 63;
inline constexpr std::uint64_t quietBit = std::uint64_t{1} << 62;

constexpr bool isNonZeroFinite(const SoftReal& x) {
  return x.kind == SoftClass::normal || x.kind == SoftClass::denormal;
}
constexpr bool isNaNLike(const SoftReal& x) {
  return x.kind == SoftClass::nan || x.kind == SoftClass::unsupported;
}
constexpr SoftReal zero(bool negative) { return {0, 0, negative, SoftClass::zero}; }
constexpr SoftReal infinity(bool negative) { return {integerBit, maxExponent, negative, SoftClass::infinity}; }
constexpr SoftReal one(bool negative) { return {integerBit, bias, negative, SoftClass::normal}; }
}  // namespace soft

SoftReal softUnpack(Extended value);
Extended softPack(const SoftReal& x);

}  // namespace calcmeter
