/*
 * Converts between the 10-byte encoding and the normalised working value; packing restores the
 * encoding softUnpack read, except that a pseudo-denormal returns with exponent field 1, its value
 * unchanged.
 */
#include "float/soft_real.hpp"

#include <bit>

namespace calcmeter {

SoftReal softUnpack(Extended value) {
  const bool negative = value.negative();
  const std::int32_t field = value.exponentField();
  const std::uint64_t sig = value.significand;
  const bool integerBitSet = (sig & soft::integerBit) != 0;
  if (field == 0) {
    if (sig == 0) return soft::zero(negative);
    if (integerBitSet) return {sig, 1, negative, SoftClass::denormal};  // pseudo-denormal
    const int shift = std::countl_zero(sig);
    // Field 0 has the scale of field 1, hence 1 - shift: significand 1 shifts by 63 to exponent
    // -62, and softPack shifts it back by 63.
    return {sig << shift, 1 - shift, negative, SoftClass::denormal};
  }
  // Must follow the field 0 case, where a clear integer bit is legitimate.
  if (!integerBitSet) return {sig, field, negative, SoftClass::unsupported};
  if (field == soft::maxExponent) {
    return {sig, field, negative, sig == soft::integerBit ? SoftClass::infinity : SoftClass::nan};
  }
  return {sig, field, negative, SoftClass::normal};
}

Extended softPack(const SoftReal& x) {
  const std::uint16_t sign = x.negative ? 0x8000 : 0;
  switch (x.kind) {
    case SoftClass::zero: return {0, sign};
    case SoftClass::normal:
    case SoftClass::denormal:
      // The exponent decides, not the class: a pseudo-denormal has exponent 1.
      if (x.exponent >= 1) return {x.significand, static_cast<std::uint16_t>(sign | x.exponent)};
      // A denormal: the exponent field is 0 and the significand carries the scale.
      return {1 - x.exponent >= 64 ? 0 : x.significand >> (1 - x.exponent), sign};
    default: return {x.significand, static_cast<std::uint16_t>(sign | (x.exponent & 0x7FFF))};
  }
}

}  // namespace calcmeter
