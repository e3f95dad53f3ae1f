#pragma once
// The exact decimal expansion behind every number the console writes: a single or double is
// taken apart by its bits and its 16 leading decimal digits are found in integer arithmetic, so
// the text is the same whichever engine path computed the value and no floating-point
// instruction runs.
#include <cstdint>

namespace calcmeter {

// A finite binary value significand x 2^exponent.
struct BinaryValue {
  std::uint64_t significand = 0;
  int exponent = 0;
};

enum class ValueKind { zero, finite, notFinite };

struct UnpackedValue {
  bool negative = false;
  ValueKind kind = ValueKind::zero;
  BinaryValue magnitude;  // meaningful for finite values
};

UnpackedValue unpackValue(double value);
UnpackedValue unpackValue(float value);

// The magnitude as 0.d1d2...d16 x 10^exponent: digits holds d1..d16 as one integer in
// [10^15, 10^16).
struct SixteenDigits {
  std::uint64_t digits = 0;
  int exponent = 0;
};

// How the rounding to 16 digits is decided: normally from a 128-bit scaling with an exact
// check only where the scaled value lies too near a boundary to tell; `alwaysExact` takes the
// exact check every time (for tests of that check).
enum class RoundingDecision { fast, alwaysExact };

// The value rounded to 16 significant digits, to nearest with ties to even (the engine's
// rounding). Requires a non-zero significand.
SixteenDigits sixteenDigits(BinaryValue value, RoundingDecision decision = RoundingDecision::fast);

// Negative, zero or positive as value is below, equal to or above (base + 1/2) x 10^power.
int compareWithHalfPoint(BinaryValue value, std::uint64_t base, int power);

}  // namespace calcmeter
