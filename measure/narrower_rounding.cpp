#include "measure/narrower_rounding.hpp"

#include <cstdint>

namespace calcmeter::measure {
namespace {

constexpr std::uint64_t integerBit = std::uint64_t{1} << 63;

// A normal value, or a denormal: a unit at reduced precision rounds a denormal's significand at
// the same place as a normal one's, so it keeps fewer bits still.
bool isRoundable(Extended x) {
  if (x.exponentField() == 0) return x.significand != 0 && (x.significand & integerBit) == 0;
  return x.exponentField() != Extended::maxExponentField && (x.significand & integerBit);
}

// The value with its significand cut to `bits` and then raised by `steps` units of that place.
Extended cutAndRaise(Extended x, int bits, std::uint64_t steps) {
  const int dropped = 64 - bits;
  const std::uint64_t unit = std::uint64_t{1} << dropped;
  const std::uint64_t kept = x.significand & ~(unit - 1);
  const std::uint64_t raised = kept + steps * unit;
  // A denormal rounded up to the smallest normal value takes the exponent field 1.
  if (x.exponentField() == 0 && (raised & integerBit)) return {raised, static_cast<std::uint16_t>(x.signExponent + 1)};
  if (raised >= kept) return {raised, x.signExponent};
  // The carry out of the top bit: the next power of two (an infinity past the largest exponent).
  return {integerBit, static_cast<std::uint16_t>(x.signExponent + 1)};
}

}  // namespace

Extended roundedToBits(Extended value, int bits) {
  if (!isRoundable(value) || bits < 1 || bits >= 64) return value;
  const int dropped = 64 - bits;
  const std::uint64_t rest = value.significand & ((std::uint64_t{1} << dropped) - 1);
  const std::uint64_t half = std::uint64_t{1} << (dropped - 1);
  const bool keptOdd = ((value.significand >> dropped) & 1) != 0;
  const bool up = rest > half || (rest == half && keptOdd);
  return cutAndRaise(value, bits, up ? 1 : 0);
}

Extended truncatedToBits(Extended value, int bits) {
  if (!isRoundable(value) || bits < 1 || bits >= 64) return value;
  return cutAndRaise(value, bits, 0);
}

bool isRoundedToBits(Extended candidate, Extended exact, int bits) {
  if (!isRoundable(exact) || bits < 1 || bits >= 64) return false;
  const int dropped = 64 - bits;
  const std::uint64_t rest = exact.significand & ((std::uint64_t{1} << dropped) - 1);
  if (rest == (std::uint64_t{1} << (dropped - 1))) {
    return candidate == cutAndRaise(exact, bits, 0) || candidate == cutAndRaise(exact, bits, 1);
  }
  return candidate == roundedToBits(exact, bits);
}

bool overflowsAtBits(Extended exact, int bits) {
  return isRoundable(exact) && roundedToBits(exact, bits).exponentField() == Extended::maxExponentField;
}

}  // namespace calcmeter::measure
