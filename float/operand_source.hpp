#pragma once
// Operands for comparing the two engine paths (the tests, the benchmarks and calcmeter-measure),
// built the way floating-point test suites build theirs: boundary exponents crossed with
// significand patterns aimed at carries and rounding, interleaved with weighted random values.
// Canonical encodings (the integer bit set exactly when the exponent field is not zero), as the
// program makes, except where a case asks for another.
#include <algorithm>
#include <array>
#include <cstdint>
#include <random>

#include "float/extended.hpp"

namespace calcmeter {

class OperandSource {
 public:
  explicit OperandSource(std::uint64_t seed) : random_(seed) {}

  std::uint64_t bits() { return random_(); }
  bool chance(int inverse) { return random_() % static_cast<std::uint64_t>(inverse) == 0; }
  int between(int low, int high) {
    return low + static_cast<int>(random_() % static_cast<std::uint64_t>(high - low + 1));
  }

  // A fraction (the 63 bits below the integer bit) from the patterns or at random.
  std::uint64_t fraction() {
    constexpr std::uint64_t all = (std::uint64_t{1} << 63) - 1;
    const int k = between(0, 62);
    switch (between(0, 8)) {
      case 0: return 0;
      case 1: return 1;
      case 2: return std::uint64_t{1} << k;                            // a single bit
      case 3: return (all >> k) ^ all;                                 // a run of ones from the top
      case 4: return (std::uint64_t{1} << k) - 1;                      // a run of ones at the bottom
      case 5: return all;
      case 6: return all & ~(std::uint64_t{1} << k);                   // all ones but one bit
      case 7: return (bits() & all) | 1;
      default: return bits() & all;
    }
  }

  // An exponent field at one of the boundaries of the format or of the stores' formats.
  int boundaryField() {
    static constexpr std::array<int, 13> offsets{0, 1, 2, -1, -2, 64, -64, 126, 127, 1022, 1023, 1024, 1025};
    switch (between(0, 6)) {
      case 0: return 0;
      case 1: return 1;
      case 2: return 0x7FFE;
      case 3: return Extended::exponentBias + between(-2, 2);
      case 4: return Extended::exponentBias + between(125, 129) * (chance(2) ? 1 : -1);
      case 5: return Extended::exponentBias + between(1021, 1025) * (chance(2) ? 1 : -1);
      default: {
        const int offset = offsets[static_cast<std::size_t>(between(0, 12))];
        return Extended::exponentBias + (chance(2) ? offset : -offset);
      }
    }
  }

  static Extended make(bool negative, int field, std::uint64_t fraction) {
    const std::uint64_t integer = field != 0 ? std::uint64_t{1} << 63 : 0;
    return {integer | fraction, static_cast<std::uint16_t>((negative ? 0x8000 : 0) | field)};
  }

  // A finite value: a third at the boundaries, the rest near 1 or anywhere in the range.
  Extended finite() {
    const bool negative = chance(2);
    switch (between(0, 2)) {
      case 0: return make(negative, boundaryField(), fraction());
      case 1: return make(negative, Extended::exponentBias + between(-80, 80), fraction());
      default: return make(negative, between(0, 0x7FFE), fraction());
    }
  }

  // A finite value with an exponent field near another's, for sums with carries and cancellation.
  Extended near(Extended other) {
    const int field = std::clamp(other.exponentField() + between(-66, 66), 0, 0x7FFE);
    return make(chance(2), field, chance(4) ? (other.significand & ((std::uint64_t{1} << 63) - 1)) ^ fraction() : fraction());
  }

  // Now and then a special operand: a zero, an infinity or a quiet NaN.
  Extended any() {
    if (!chance(40)) return finite();
    const bool negative = chance(2);
    switch (between(0, 2)) {
      case 0: return make(negative, 0, 0);
      case 1: return {std::uint64_t{1} << 63, static_cast<std::uint16_t>((negative ? 0x8000 : 0) | 0x7FFF)};
      default: return {(std::uint64_t{3} << 62) | (bits() >> 2), static_cast<std::uint16_t>((negative ? 0x8000 : 0) | 0x7FFF)};
    }
  }

  // A value with the given exponent field range and a random sign.
  Extended within(int lowField, int highField) { return make(chance(2), between(lowField, highField), fraction()); }

  // An encoding the program never makes but the unit accepts: an unnormal (integer bit clear
  // under a field of 1 to 0x7FFE), a pseudo-zero (the same with a zero significand), a
  // pseudo-denormal (field 0, integer bit set), a pseudo-infinity or a pseudo-NaN (field 0x7FFF,
  // integer bit clear). Fields near 1 and near the bias come often, where the power and the
  // stores look at them.
  Extended nonCanonical() {
    const auto sign = static_cast<std::uint16_t>(chance(2) ? 0x8000 : 0);
    const auto field = [&] {
      switch (between(0, 3)) {
        case 0: return between(1, 3);
        case 1: return Extended::exponentBias + between(-3, 66);
        case 2: return 0x7FFE - between(0, 2);
        default: return between(1, 0x7FFE);
      }
    };
    switch (between(0, 4)) {
      case 0: return {fraction() | 1, static_cast<std::uint16_t>(sign | field())};
      case 1: return {0, static_cast<std::uint16_t>(sign | field())};
      case 2: return {(std::uint64_t{1} << 63) | fraction(), sign};
      case 3: return {0, static_cast<std::uint16_t>(sign | 0x7FFF)};
      default: return {fraction() | 1, static_cast<std::uint16_t>(sign | 0x7FFF)};
    }
  }

 private:
  std::mt19937_64 random_;
};

}  // namespace calcmeter
