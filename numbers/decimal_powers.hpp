#pragma once
// Powers of ten as 128-bit binary approximations, for scaling a binary value into the range of
// its 16 leading decimal digits with one multiplication.
#include <array>
#include <cstdint>

namespace calcmeter {

// 10^k = (significand + delta) x 2^binaryExponent with 2^127 <= significand < 2^128 and
// 0 <= delta < 1; delta is 0 exactly when `exact` is set (the significand is 10^k rounded down).
struct PowerOfTen {
  std::uint64_t high = 0;  // the significand's upper 64 bits
  std::uint64_t low = 0;   // its lower 64 bits
  int binaryExponent = 0;
  bool exact = false;
};

// The range covers every scaling a finite non-zero single or double needs.
inline constexpr int smallestPowerOfTen = -292;
inline constexpr int largestPowerOfTen = 339;

// Computed at compile time.
extern const std::array<PowerOfTen, largestPowerOfTen - smallestPowerOfTen + 1> powersOfTen;

inline const PowerOfTen& powerOfTen(int k) { return powersOfTen[k - smallestPowerOfTen]; }

}  // namespace calcmeter
