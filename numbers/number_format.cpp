#include "numbers/number_format.hpp"

#include "numbers/decimal_digits.hpp"
#include "runtime/program_end.hpp"

namespace calcmeter {
namespace {

constexpr std::uint64_t tenTo(int exponent) {
  std::uint64_t result = 1;
  for (int i = 0; i < exponent; ++i) result *= 10;
  return result;
}

// The digits left after the second rounding: value = 0.d1..dcount x 10^exponent, no trailing
// zero.
struct ShortDigits {
  std::uint64_t digits = 0;
  int count = 0;
  int exponent = 0;
};

// Rounds the 16 digits half up to Significant digits and drops the trailing zeros.
template <int Significant>
ShortDigits roundHalfUp(SixteenDigits expansion) {
  constexpr std::uint64_t divisor = tenTo(16 - Significant);
  ShortDigits result{(expansion.digits + divisor / 2) / divisor, Significant, expansion.exponent};
  if (result.digits == tenTo(Significant)) {  // all nines carried into a new digit
    result.digits = tenTo(Significant - 1);
    ++result.exponent;
  }
  while (result.digits % 10 == 0) {
    result.digits /= 10;
    --result.count;
  }
  return result;
}

constexpr char digitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes the count (at most 8) lowest decimal digits of value backwards, ending just before end.
void writeShortDigits(char* end, std::uint32_t value, int count) {
  for (; count >= 2; count -= 2) {
    const auto pair = static_cast<std::size_t>(value % 100) * 2;
    value /= 100;
    *--end = digitPairs[pair + 1];
    *--end = digitPairs[pair];
  }
  if (count == 1) *--end = static_cast<char>('0' + value % 10);
}

// Writes the count lowest decimal digits of value backwards, ending just before end: eight at a
// time, so that the pairs are cut in 32-bit arithmetic.
// number_format_bench formatNumberOfDoubles: 15% less time than pairs cut from the 64-bit value.
void writeDigits(char* end, std::uint64_t value, int count) {
  constexpr std::uint64_t eightDigits = 100000000;
  for (; count > 8; count -= 8, end -= 8) {
    writeShortDigits(end, static_cast<std::uint32_t>(value % eightDigits), 8);
    value /= eightDigits;
  }
  writeShortDigits(end, static_cast<std::uint32_t>(value), count);
}

void appendExponent(NumberText& text, char letter, int exponent) {
  text.append(letter);
  text.append(exponent < 0 ? '-' : '+');
  const int magnitude = exponent < 0 ? -exponent : exponent;
  char digits[3];
  const int count = magnitude >= 100 ? 3 : 2;
  writeDigits(digits + count, static_cast<std::uint64_t>(magnitude), count);
  text.append(std::string_view(digits, static_cast<std::size_t>(count)));
}

// The body after the sign position: fixed notation while at most `limit` digits stand before
// the point and at most `limit` places after it, otherwise the exponent form.
void appendBody(NumberText& text, ShortDigits value, int limit, char letter) {
  char buffer[20];
  writeDigits(buffer + value.count, value.digits, value.count);
  const std::string_view digits(buffer, static_cast<std::size_t>(value.count));
  const int n = value.count;
  const int e = value.exponent;
  if (e <= limit && n - e <= limit) {
    if (e <= 0) {
      text.append('.');
      text.appendRepeated('0', -e);
      text.append(digits);
    } else if (e < n) {
      text.append(digits.substr(0, static_cast<std::size_t>(e)));
      text.append('.');
      text.append(digits.substr(static_cast<std::size_t>(e)));
    } else {
      text.append(digits);
      text.appendRepeated('0', e - n);
    }
    return;
  }
  text.append(digits[0]);
  if (n > 1) {
    text.append('.');
    text.append(digits.substr(1));
  }
  appendExponent(text, letter, e - 1);
}

template <int Significant, class Real>
NumberText formatReal(Real value, char letter) {
  const UnpackedValue unpacked = unpackValue(value);
  if (unpacked.kind == ValueKind::notFinite) raiseError(error::overflow);
  NumberText text;
  if (unpacked.kind == ValueKind::zero) {  // a negative zero counts as zero
    text.append(" 0");
    return text;
  }
  text.append(unpacked.negative ? '-' : ' ');
  appendBody(text, roundHalfUp<Significant>(sixteenDigits(unpacked.magnitude)), Significant, letter);
  return text;
}

template <class Number>
NumberText withBlank(Number value) {
  NumberText text = formatNumber(value);
  text.append(' ');
  return text;
}

}  // namespace

NumberText formatNumber(std::int16_t value) {
  NumberText text;
  text.append(value < 0 ? '-' : ' ');
  int magnitude = value < 0 ? -static_cast<int>(value) : value;
  char buffer[5];
  int count = 1;
  for (int rest = magnitude / 10; rest != 0; rest /= 10) ++count;
  writeDigits(buffer + count, static_cast<std::uint64_t>(magnitude), count);
  text.append(std::string_view(buffer, static_cast<std::size_t>(count)));
  return text;
}

NumberText formatNumber(float value) { return formatReal<7>(value, 'E'); }
NumberText formatNumber(double value) { return formatReal<15>(value, 'D'); }

NumberText numberItem(std::int16_t value) { return withBlank(value); }
NumberText numberItem(float value) { return withBlank(value); }
NumberText numberItem(double value) { return withBlank(value); }

Text numberToText(std::int16_t value) { return Text(formatNumber(value).view()); }
Text numberToText(float value) { return Text(formatNumber(value).view()); }
Text numberToText(double value) { return Text(formatNumber(value).view()); }

}  // namespace calcmeter
