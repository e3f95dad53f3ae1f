#include "numbers/decimal_digits.hpp"

#include <bit>

#include "numbers/big_unsigned.hpp"
#include "numbers/decimal_powers.hpp"

namespace calcmeter {
namespace {

constexpr std::uint64_t tenTo15 = 1000000000000000ULL;
constexpr std::uint64_t tenTo16 = 10 * tenTo15;
constexpr std::uint64_t tenTo17 = 10 * tenTo16;

// floor(e x log10(2)) for |e| <= 2620, by a fixed-point multiplication.
constexpr int floorLog10OfPowerOfTwo(int e) { return (e * 315653) >> 20; }

UnpackedValue unpackBits(std::uint64_t bits, int fractionBits, int exponentBits) {
  const std::uint64_t fractionMask = (std::uint64_t{1} << fractionBits) - 1;
  const int maxField = (1 << exponentBits) - 1;
  const int bias = (1 << (exponentBits - 1)) - 1;
  const std::uint64_t fraction = bits & fractionMask;
  const int field = static_cast<int>((bits >> fractionBits) & static_cast<std::uint64_t>(maxField));
  UnpackedValue result;
  result.negative = ((bits >> (fractionBits + exponentBits)) & 1) != 0;
  if (field == maxField) {
    result.kind = ValueKind::notFinite;
  } else if (field == 0 && fraction == 0) {
    result.kind = ValueKind::zero;
  } else {
    result.kind = ValueKind::finite;
    const std::uint64_t hidden = field == 0 ? 0 : std::uint64_t{1} << fractionBits;
    result.magnitude = {fraction | hidden, (field == 0 ? 1 : field) - bias - fractionBits};
  }
  return result;
}

}  // namespace

UnpackedValue unpackValue(double value) { return unpackBits(std::bit_cast<std::uint64_t>(value), 52, 11); }

UnpackedValue unpackValue(float value) { return unpackBits(std::bit_cast<std::uint32_t>(value), 23, 8); }

// 2 x value = m x 2^(e+1) against (2 base + 1) x 2^power x 5^power, with the negative powers
// moved to the other side. The largest operands (a denormal against 10^-340) stay below 1500
// bits.
int compareWithHalfPoint(BinaryValue value, std::uint64_t base, int power) {
  using Wide = BigUnsigned<40>;
  Wide left(value.significand);
  Wide right(2 * base + 1);
  if (power >= 0) {
    right.multiplyPowerOfFive(power);
  } else {
    left.multiplyPowerOfFive(-power);
  }
  const int twos = value.exponent + 1 - power;
  if (twos >= 0) {
    left.shiftLeft(twos);
  } else {
    right.shiftLeft(-twos);
  }
  return compare(left, right);
}

// Scales the value by 10^k so that its integer part Y has 16 to 18 digits, then rounds away the
// digits beyond 16. The product is the value x 10^k rounded down by less than 2 units of its
// 2^-shift fraction (exactly, when the power is exact and nothing is lost below 64 bits); a
// rounding is decided from it unless the true value could lie on the other side of the half
// point, and then by the exact comparison.
SixteenDigits sixteenDigits(BinaryValue value, RoundingDecision decision) {
  const int leading = std::countl_zero(value.significand);
  const std::uint64_t m = value.significand << leading;
  const int e = value.exponent - leading;  // value = m x 2^e, 2^63 <= m < 2^64

  const int estimate = floorLog10OfPowerOfTwo(e + 63);  // 10^estimate <= value < 2 x 10^(estimate + 1)
  const int k = 15 - estimate;
  const PowerOfTen& power = powerOfTen(k);

  const UInt128 lowProduct = static_cast<UInt128>(m) * power.low;
  const UInt128 highProduct = static_cast<UInt128>(m) * power.high;
  const UInt128 middle = (lowProduct >> 64) + static_cast<std::uint64_t>(highProduct);
  const bool exact = power.exact && static_cast<std::uint64_t>(lowProduct) == 0;
  // top x 2^-shift = value x 10^k, less than 2 units of 2^-shift too low; 73 <= shift <= 77.
  const UInt128 top = ((highProduct >> 64) + (middle >> 64)) << 64 | static_cast<std::uint64_t>(middle);
  const int shift = -(e + power.binaryExponent + 64);
  const std::uint64_t integer = static_cast<std::uint64_t>(top >> shift);
  const UInt128 fraction = top & ((UInt128{1} << shift) - 1);

  const int extra = integer >= tenTo17 ? 2 : integer >= tenTo16 ? 1 : 0;
  const std::uint64_t unit = extra == 2 ? 100 : extra == 1 ? 10 : 1;
  // Division by constants, which compile to multiplications.
  std::uint64_t digits = extra == 2 ? integer / 100 : extra == 1 ? integer / 10 : integer;
  // What lies below the 16th digit, and half a unit of that digit, in units of 2^-shift.
  const UInt128 remainder = static_cast<UInt128>(integer - digits * unit) << shift | fraction;
  const UInt128 half = static_cast<UInt128>(unit) << (shift - 1);

  int side = 0;
  if (decision == RoundingDecision::fast && exact) {
    side = remainder < half ? -1 : remainder > half ? 1 : 0;
  } else if (decision == RoundingDecision::fast && remainder > half) {
    side = 1;
  } else if (decision == RoundingDecision::fast && remainder + 2 <= half) {
    side = -1;
  } else {
    side = compareWithHalfPoint({m, e}, digits, extra - k);
  }
  if (side > 0 || (side == 0 && (digits & 1) != 0)) ++digits;

  int exponent = estimate + 1 + extra;
  if (digits == tenTo16) {
    digits = tenTo15;
    ++exponent;
  }
  return {digits, exponent};
}

}  // namespace calcmeter
