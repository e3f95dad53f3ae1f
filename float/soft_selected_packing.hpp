#pragma once
// The tests and conversions of the operations' 10-byte forms (softAddExtended and the others):
// whether both operands are normal numbers, by one test on their encodings; a normal encoding
// unpacked with no test at all; and for the pairs that are not both normal, the facts that tell
// the class, and the normalising and packing by selection. Which class such an operand has is as
// good as random in mixed data, where each branch of softUnpack and softPack would guess wrong
// often. Each gives softUnpack's significand and exponent, or softPack's result, exactly.
#include <algorithm>
#include <bit>
#include <cstdint>

#include "float/extended.hpp"
#include "float/soft_bits.hpp"
#include "float/soft_real.hpp"

namespace calcmeter {

// One comparison: the larger field less 1 below 0x7FFE, and the integer bits both set (a clear one
// lifts the value out of that range). The three tests apart were three branches.
inline bool bothNormalEncodings(Extended a, Extended b) {
  const std::uint32_t fields = std::max(static_cast<std::uint32_t>(a.exponentField() - 1), static_cast<std::uint32_t>(b.exponentField() - 1));
  const auto integerBitClear = static_cast<std::uint32_t>(~(a.significand & b.significand) >> 63);
  return (fields | (integerBitClear << 16)) < soft::maxExponent - 1;
}

// A positive normal number: the sign and exponent word 1 to 0x7FFE, and the integer bit set.
inline bool positiveNormalEncoding(Extended x) {
  const auto integerBitClear = static_cast<std::uint32_t>(~x.significand >> 63);
  return ((static_cast<std::uint32_t>(x.signExponent) - 1) | (integerBitClear << 16)) < soft::maxExponent - 1;
}

inline SoftReal softUnpackNormal(Extended value) {
  return {value.significand, value.exponentField(), value.negative(), SoftClass::normal};
}

// Five facts of an encoding that tell its class: the field 0, the field all ones, the integer
// bit, a zero significand, the significand of an infinity. The last two come from one test, no
// bits below the integer bit, split by the integer bit: written as two comparisons, they were a
// branch that guessed wrong on a zero operand.
// (soft_packed_bench's loops over the unit, mixed operands, medians of 9 processes: multiply
// 4.15 -> 3.73, subtract 5.40 -> 4.53, add 5.36 -> 5.00, divide 2.59 -> 2.43.)
inline constexpr unsigned encodingFactCount = 32;
inline unsigned encodingFacts(Extended value) {
  const std::uint64_t sig = value.significand;
  const std::int32_t field = value.exponentField();
  const auto integer = static_cast<unsigned>(sig >> 63);
  const auto fractionEmpty = static_cast<unsigned>((sig << 1) == 0);
  return static_cast<unsigned>(field == 0) | (static_cast<unsigned>(field == soft::maxExponent) << 1) | integer << 2 |
         ((fractionEmpty & ~integer) << 3) | ((fractionEmpty & integer) << 4);
}

constexpr SoftClass classOfFacts(unsigned facts) {
  const bool zeroField = (facts & 1) != 0;
  const bool maxField = (facts & 2) != 0;
  const bool integer = (facts & 4) != 0;
  const bool nothing = (facts & 8) != 0;
  const bool infinite = (facts & 16) != 0;
  if (zeroField) return nothing ? SoftClass::zero : SoftClass::denormal;
  if (!integer) return SoftClass::unsupported;
  if (maxField) return infinite ? SoftClass::infinity : SoftClass::nan;
  return SoftClass::normal;
}

// Whether both encodings are finite non-zero numbers, from their facts by one mask: no table load
// stands before the test.
inline bool bothFiniteFacts(unsigned a, unsigned b) {
  static constexpr std::uint32_t finite = [] {
    std::uint32_t mask = 0;
    for (unsigned facts = 0; facts < encodingFactCount; ++facts) mask |= std::uint32_t{soft::isNonZeroFinite(classOfFacts(facts))} << facts;
    return mask;
  }();
  return ((finite >> a) & (finite >> b) & 1) != 0;
}

// A finite non-zero encoding normalised for the operations' arithmetic: a denormal or a
// pseudo-denormal by its leading zeros, its exponent 1 less the shift. The arithmetic reads no
// class, so none is looked up: the operand is marked a denormal, as one of the pair is.
// (soft_packed_bench's loops over the unit, mixed operands, medians of 11 processes, against the
// class looked up: add 4.94 -> 4.76 and its latency 1.78 -> 1.71, subtract 4.95 -> 4.87 and 1.79
// -> 1.73, divide 2.50 -> 2.45 and 1.13 -> 1.10.)
inline SoftReal softNormaliseBySelection(Extended value) {
  const std::uint64_t sig = value.significand;
  const std::int32_t field = value.exponentField();
  const bool fieldZero = field == 0;
  const int shift = std::countl_zero(sig | 1) & -static_cast<int>(fieldZero);
  const auto exponent = soft::choose(fieldZero, static_cast<std::uint32_t>(1 - shift), static_cast<std::uint32_t>(field));
  return {sig << shift, static_cast<std::int32_t>(exponent), value.negative(), SoftClass::denormal};
}

// softPack's result for every value an operation gives: a value below the normal range shifts to
// the denormal scale (a zero, exponent 0, shifts to 0).
inline Extended softPackBySelection(const SoftReal& x) {
  const bool inRange = x.exponent >= 1;
  const auto places = static_cast<std::uint32_t>(1 - x.exponent);  // for a value below the range: 1 or more
  const std::uint64_t scaled = soft::choose<std::uint64_t>(places >= 64, 0, x.significand >> (places & 63));
  const auto field = soft::choose<std::uint32_t>(inRange, static_cast<std::uint32_t>(x.exponent) & soft::maxExponent, 0);
  return {soft::choose(inRange, x.significand, scaled), static_cast<std::uint16_t>((static_cast<std::uint32_t>(x.negative) << 15) | field)};
}

}  // namespace calcmeter
