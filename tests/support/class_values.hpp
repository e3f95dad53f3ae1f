#pragma once
// One value of each class and border of the 10-byte format, of either sign, for the tests that
// run every pair of classes through an operation: zeros, denormals (the smallest, the largest, a
// pseudo-denormal), normal numbers at both ends of the range and near 1, infinities, two quiet
// NaNs that differ only in their significands (and, by the sign, two that differ only in their
// signs), a signalling NaN, and encodings the program never makes (an unnormal, a pseudo-infinity).
#include <cstdint>
#include <vector>

#include "float/extended.hpp"

namespace calcmeter::testing {

inline std::vector<Extended> everyClassOfBothSigns() {
  constexpr std::uint64_t top = std::uint64_t{1} << 63;
  constexpr std::uint16_t bias = Extended::exponentBias;
  std::vector<Extended> values;
  for (const std::uint16_t sign : {std::uint16_t{0}, std::uint16_t{0x8000}}) {
    for (const Extended v : {Extended{0, 0}, Extended{1, 0}, Extended{top - 1, 0}, Extended{top | 1, 0}, Extended{top, 1},
                             Extended{top | 0x5555, bias}, Extended{~std::uint64_t{0}, 0x7FFE}, Extended{top, 0x7FFF},
                             Extended{top | (top >> 1), 0x7FFF}, Extended{top | (top >> 1) | 7, 0x7FFF}, Extended{top | 1, 0x7FFF},
                             Extended{top >> 1, bias}, Extended{0, 0x7FFF}}) {
      values.push_back({v.significand, static_cast<std::uint16_t>(v.signExponent | sign)});
    }
  }
  return values;
}

}  // namespace calcmeter::testing
