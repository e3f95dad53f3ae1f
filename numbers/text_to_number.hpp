#pragma once
// Reading numbers from text: the longest leading part that forms a number (sign, digits with at
// most one point, an exponent after E or D), blanks ignored anywhere in it, converted to the
// nearest double or single in integer arithmetic.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "numbers/big_unsigned.hpp"
#include "numbers/text.hpp"

namespace calcmeter {

// The decimal value digits x 10^exponent as scanned, plus whether non-zero digits were left
// out beyond the ones kept (the value then lies strictly above digits x 10^exponent).
struct ScannedNumber {
  static constexpr int maxDigits = 800;  // more than a double's longest exact half point (768)

  BigUnsigned<42> digits;  // up to maxDigits decimal digits
  int significantDigits = 0;
  std::int64_t exponent = 0;
  bool negative = false;
  bool droppedNonZero = false;
  std::size_t end = 0;  // where scanning stopped, after any blanks that followed the number
};

// Scans from `start`; stops at the first character that cannot continue the number. A text
// without digits scans as 0.
ScannedNumber scanNumber(std::string_view text, std::size_t start);

// The nearest double or single, ties to even; beyond the range raises "Overflow". Values too
// small for the format become a denormal or zero; a zero result has no sign.
double nearestDouble(const ScannedNumber& number);
float nearestSingle(const ScannedNumber& number);

double textToNumber(std::string_view text);
inline double textToNumber(const Text& text) { return textToNumber(text.bytes()); }

}  // namespace calcmeter
