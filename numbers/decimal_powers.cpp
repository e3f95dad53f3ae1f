#include "numbers/decimal_powers.hpp"

#include "numbers/big_unsigned.hpp"

namespace calcmeter {
namespace {

// 2^dividendBits / 10^292 still has more than 128 bits; 10^339 has 1127 bits.
constexpr int dividendBits = 1280;
using Wide = BigUnsigned<21>;

constexpr int tableSize = largestPowerOfTen - smallestPowerOfTen + 1;

// The top 128 bits of a value of at least 128 bits, rounded down: value = (top + delta) x
// 2^dropped, 0 <= delta < 1, where dropped = bit length - 128.
constexpr PowerOfTen topBits(const Wide& value, int scale) {
  const int dropped = value.bitLength() - 128;
  PowerOfTen result;
  result.high = value.bitsFrom(dropped + 64);
  result.low = value.bitsFrom(dropped);
  result.binaryExponent = dropped + scale;
  result.exact = value.lowBitsZero(dropped);
  return result;
}

// 10^k for k >= 0: the exact power, shifted up to 128 bits when it is shorter.
constexpr PowerOfTen nonNegativePower(const Wide& power) {
  const int length = power.bitLength();
  if (length >= 128) return topBits(power, 0);
  Wide aligned = power;
  aligned.shiftLeft(128 - length);
  return topBits(aligned, length - 128);
}

// 10^-k for k >= 1 from Q = floor(2^dividendBits / 10^k): 10^-k = (Q + f) x 2^-dividendBits
// with 0 <= f < 1, so Q's top bits rounded down keep the contract. Never exact.
constexpr PowerOfTen negativePower(const Wide& quotient) {
  PowerOfTen result = topBits(quotient, -dividendBits);
  result.exact = false;
  return result;
}

// floor(floor(N / 10) / 10) = floor(N / 100): dividing by 10 step by step keeps every
// quotient exact.
constexpr std::array<PowerOfTen, tableSize> makeTable() {
  std::array<PowerOfTen, tableSize> table{};
  Wide power(1);
  for (int k = 0; k <= largestPowerOfTen; ++k) {
    table[k - smallestPowerOfTen] = nonNegativePower(power);
    power.multiplySmall(10);
  }
  Wide quotient(1);
  quotient.shiftLeft(dividendBits);
  for (int k = 1; k <= -smallestPowerOfTen; ++k) {
    quotient.divideSmall(10);
    table[-k - smallestPowerOfTen] = negativePower(quotient);
  }
  return table;
}

}  // namespace

constinit const std::array<PowerOfTen, tableSize> powersOfTen = makeTable();

}  // namespace calcmeter
