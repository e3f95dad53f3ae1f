#include "console/decimal_powers.hpp"

#include "console/big_unsigned.hpp"

namespace calcmeter {
namespace {

// 10^339 has 1127 bits; two more limbs leave room for the shifts below.
using Wide = BigUnsigned<20>;

constexpr int tableSize = largestPowerOfTen - smallestPowerOfTen + 1;

// Bits [from, from + 64) of value.
constexpr std::uint64_t bitsAt(const Wide& value, int from) {
  std::uint64_t result = 0;
  for (int bit = 63; bit >= 0; --bit) {
    const int index = from + bit;
    const std::uint64_t word = index / 64 < value.usedLimbs() ? value.limb(index / 64) : 0;
    result = (result << 1) | ((word >> (index % 64)) & 1);
  }
  return result;
}

constexpr bool lowBitsZero(const Wide& value, int count) {
  for (int index = 0; index < count; ++index) {
    if ((value.limb(index / 64) >> (index % 64)) & 1) return false;
  }
  return true;
}

// 10^k for k >= 0: the top 128 bits of the exact power, rounded down.
constexpr PowerOfTen nonNegativePower(const Wide& power) {
  const int length = power.bitLength();
  const int dropped = length > 128 ? length - 128 : 0;
  Wide aligned = power;
  if (length < 128) aligned.shiftLeft(128 - length);
  PowerOfTen result;
  result.high = bitsAt(aligned, dropped + 64);
  result.low = bitsAt(aligned, dropped);
  result.binaryExponent = length - 128;
  result.exact = lowBitsZero(power, dropped);
  return result;
}

// 10^-k for k >= 1: floor(2^(127 + L) / 10^k) with L the bit length of 10^k, found by long
// division one quotient bit at a time. Invariant before each step: remainder < divisor.
constexpr PowerOfTen negativePower(const Wide& divisor) {
  const int length = divisor.bitLength();
  Wide remainder(1);
  remainder.shiftLeft(length - 1);  // the dividend's top L bits; below the divisor
  std::uint64_t high = 0;
  std::uint64_t low = 0;
  for (int step = 0; step < 128; ++step) {
    remainder.shiftLeft(1);
    std::uint64_t bit = 0;
    if (compare(remainder, divisor) >= 0) {
      remainder = subtract(remainder, divisor);
      bit = 1;
    }
    high = (high << 1) | (low >> 63);
    low = (low << 1) | bit;
  }
  PowerOfTen result;
  result.high = high;
  result.low = low;
  result.binaryExponent = -(127 + length);
  result.exact = false;
  return result;
}

constexpr std::array<PowerOfTen, tableSize> makeTable() {
  std::array<PowerOfTen, tableSize> table{};
  Wide power(1);
  for (int k = 0; k <= largestPowerOfTen; ++k) {
    table[k - smallestPowerOfTen] = nonNegativePower(power);
    power.multiplySmall(10);
  }
  power = Wide(10);
  for (int k = 1; k <= -smallestPowerOfTen; ++k) {
    table[-k - smallestPowerOfTen] = negativePower(power);
    power.multiplySmall(10);
  }
  return table;
}

}  // namespace

// Built once, on first use: the long divisions take more steps than a compile-time table may.
const std::array<PowerOfTen, tableSize>& powersOfTen() {
  static const std::array<PowerOfTen, tableSize> table = makeTable();
  return table;
}

}  // namespace calcmeter
