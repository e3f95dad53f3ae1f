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
#include <bit>
#include <cstddef>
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

// A value's two 8-byte words, the two registers it travels in: built or changed whole, where a
// record stored field by field and read back by the word stalls the read.
struct SoftWords {
  std::uint64_t significand;
  std::uint64_t rest;  // the exponent, then the sign and the class bytes
};
namespace soft {
inline constexpr int signShift = 32;  // the sign's place in `rest`
static_assert(offsetof(SoftReal, exponent) == 8 && offsetof(SoftReal, negative) * 8 == 64 + signShift &&
              offsetof(SoftReal, kind) > offsetof(SoftReal, negative) && std::endian::native == std::endian::little);

// The 128-bit integer of the compiler, for products, quotients and guard bits.
__extension__ typedef unsigned __int128 u128;

inline constexpr std::int32_t bias = 16383;
inline constexpr std::int32_t maxExponent = 0x7FFF;
inline constexpr std::uint64_t integerBit = std::uint64_t{1} << 63;
inline constexpr std::uint64_t quietBit = std::uint64_t{1} << 62;

constexpr bool isNonZeroFinite(SoftClass c) { return c == SoftClass::normal || c == SoftClass::denormal; }
constexpr bool isNaNLike(SoftClass c) { return c == SoftClass::nan || c == SoftClass::unsupported; }
constexpr bool isNonZeroFinite(const SoftReal& x) { return isNonZeroFinite(x.kind); }
constexpr bool isNaNLike(const SoftReal& x) { return isNaNLike(x.kind); }
constexpr SoftReal zero(bool negative) { return {0, 0, negative, SoftClass::zero}; }
constexpr SoftReal infinity(bool negative) { return {integerBit, maxExponent, negative, SoftClass::infinity}; }
constexpr SoftReal one(bool negative) { return {integerBit, bias, negative, SoftClass::normal}; }
}  // namespace soft

// Unpacking and packing, inline: an operation in the 10-byte form is then one call. The normal
// case comes first, with one test; the others follow with branches of their own, which tell the
// branch predictors the operand's class before the operation's own tests of it.
// (soft_packed_bench over the unit, medians of 7 processes, 4096 operands: multiply 2.73 -> 1.65,
// add 2.91 -> 1.65, loadStore 1.14 -> 0.47; mixed operands: multiply 5.71 -> 5.32. Without
// branches after the normal test, mixed multiply measured 6.95 against 5.42: its tests of the
// class, left unprepared, guessed wrong.)
inline SoftReal softUnpack(Extended value) {
  const bool negative = value.negative();
  const std::int32_t field = value.exponentField();
  const std::uint64_t sig = value.significand;
  const bool integerBitSet = (sig & soft::integerBit) != 0;
  if (static_cast<std::uint32_t>(field - 1) < soft::maxExponent - 1 && integerBitSet) [[likely]] {
    return {sig, field, negative, SoftClass::normal};
  }
  if (field == 0) {
    if (sig == 0) return soft::zero(negative);
    if (integerBitSet) return {sig, 1, negative, SoftClass::denormal};  // pseudo-denormal
    const int shift = std::countl_zero(sig);
    return {sig << shift, 1 - shift, negative, SoftClass::denormal};
  }
  if (!integerBitSet) return {sig, field, negative, SoftClass::unsupported};
  return {sig, field, negative, sig == soft::integerBit ? SoftClass::infinity : SoftClass::nan};
}

inline Extended softPack(const SoftReal& x) {
  const std::uint16_t sign = x.negative ? 0x8000 : 0;
  if (x.kind == SoftClass::normal && x.exponent >= 1) [[likely]] {
    return {x.significand, static_cast<std::uint16_t>(sign | x.exponent)};
  }
  switch (x.kind) {
    case SoftClass::zero: return {0, sign};
    case SoftClass::normal:
    case SoftClass::denormal:
      if (x.exponent >= 1) return {x.significand, static_cast<std::uint16_t>(sign | x.exponent)};
      // A denormal: the exponent field is 0 and the significand carries the scale.
      return {1 - x.exponent >= 64 ? 0 : x.significand >> (1 - x.exponent), sign};
    default: return {x.significand, static_cast<std::uint16_t>(sign | (x.exponent & 0x7FFF))};
  }
}

}  // namespace calcmeter
