#include "numbers/text_to_number.hpp"

#include <bit>

#include "numbers/decimal_digits.hpp"
#include "runtime/program_end.hpp"

namespace calcmeter {
namespace {

constexpr std::int64_t exponentLimit = 100000;  // far beyond any value that is not 0 or overflow

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

class Scanner {
 public:
  Scanner(std::string_view text, std::size_t start) : text_(text), position_(start) {}

  // The next character that is not a blank, or 0 at the end.
  char peek() {
    while (position_ < text_.size() && isBlank(text_[position_])) ++position_;
    return position_ < text_.size() ? text_[position_] : '\0';
  }
  void take() { ++position_; }
  std::size_t position() const { return position_; }

 private:
  std::string_view text_;
  std::size_t position_;
};

void addDigit(ScannedNumber& number, int digit, bool afterPoint) {
  if (number.significantDigits == 0 && digit == 0) {
    if (afterPoint) --number.exponent;  // a leading zero only moves the point
  } else if (number.significantDigits < ScannedNumber::maxDigits) {
    number.digits.multiplySmall(10);
    number.digits.addSmall(static_cast<std::uint64_t>(digit));
    ++number.significantDigits;
    if (afterPoint) --number.exponent;
  } else {
    if (!afterPoint) ++number.exponent;
    if (digit != 0) number.droppedNonZero = true;
  }
}

// An optional sign and digits; the exponent is 0 when no digit follows.
std::int64_t scanExponent(Scanner& scanner) {
  bool negative = false;
  if (char c = scanner.peek(); c == '+' || c == '-') {
    negative = c == '-';
    scanner.take();
  }
  std::int64_t value = 0;
  for (char c = scanner.peek(); isDigit(c); c = scanner.peek()) {
    value = value * 10 + (c - '0');
    if (value > exponentLimit) value = exponentLimit;
    scanner.take();
  }
  return negative ? -value : value;
}

// The value of the finite-or-infinity bit pattern of a binary format, taking the infinity
// pattern as the power of two just above the largest finite value.
struct Format {
  int fractionBits;
  int exponentBits;
  std::uint64_t infinityPattern() const { return ((std::uint64_t{1} << exponentBits) - 1) << fractionBits; }
};

BinaryValue patternValue(std::uint64_t pattern, Format format) {
  const int bias = (1 << (format.exponentBits - 1)) - 1;
  const std::uint64_t fraction = pattern & ((std::uint64_t{1} << format.fractionBits) - 1);
  const int field = static_cast<int>(pattern >> format.fractionBits);
  const std::uint64_t hidden = field == 0 ? 0 : std::uint64_t{1} << format.fractionBits;
  return {fraction | hidden, (field == 0 ? 1 : field) - bias - format.fractionBits};
}

// Compares the scanned decimal with binary values. With x = D x 10^p, the comparison with
// M x 2^t is A x 2^p against (M x B) x 2^t, where A = D x 5^max(p, 0) and B = 5^max(-p, 0)
// are formed once. With p limited to [-1200, 310] (see nearestPattern) the largest operand,
// M x B shifted by t - p, stays below 5100 bits.
class DecimalComparison {
 public:
  using Wide = BigUnsigned<84>;

  explicit DecimalComparison(const ScannedNumber& number)
      : scaled_(number.digits), exponent_(static_cast<int>(number.exponent)), above_(number.droppedNonZero) {
    if (exponent_ >= 0) {
      scaled_.multiplyPowerOfFive(exponent_);
    } else {
      fives_.multiplyPowerOfFive(-exponent_);
    }
  }

  // Negative, zero or positive as the decimal is below, equal to or above value.
  int against(BinaryValue value) const {
    Wide left = scaled_;
    Wide right = fives_;
    right.multiplySmall(value.significand);
    const int twos = exponent_ - value.exponent;
    if (twos >= 0) {
      left.shiftLeft(twos);
    } else {
      right.shiftLeft(-twos);
    }
    const int order = compare(left, right);
    return order == 0 && above_ ? 1 : order;
  }

 private:
  Wide scaled_;
  Wide fives_{1};
  int exponent_;
  bool above_;
};

// The bit pattern of the nearest value of the format (without sign), ties to even; the
// infinity pattern when the value rounds beyond the largest finite one.
std::uint64_t nearestPattern(const ScannedNumber& number, Format format, int decimalLimit) {
  if (number.significantDigits == 0) return 0;
  const std::int64_t magnitude = number.exponent + number.significantDigits;  // value < 10^magnitude
  if (magnitude - 1 >= decimalLimit) return format.infinityPattern();
  if (magnitude <= -400) return 0;  // below half the smallest denormal of either format
  const DecimalComparison decimal(number);

  // Binary search for the largest pattern whose value is not above the decimal.
  std::uint64_t low = 0;
  std::uint64_t high = format.infinityPattern();
  if (decimal.against(patternValue(high, format)) >= 0) return high;
  while (high - low > 1) {
    const std::uint64_t middle = low + (high - low) / 2;
    if (decimal.against(patternValue(middle, format)) >= 0) {
      low = middle;
    } else {
      high = middle;
    }
  }
  // The half point between low and the next value, one unit of low's last place above it.
  const BinaryValue lowValue = patternValue(low, format);
  const int side = decimal.against({2 * lowValue.significand + 1, lowValue.exponent - 1});
  if (side > 0 || (side == 0 && (low & 1) != 0)) return high;
  return low;
}

constexpr Format doubleFormat{52, 11};
constexpr Format singleFormat{23, 8};

}  // namespace

ScannedNumber scanNumber(std::string_view text, std::size_t start) {
  ScannedNumber number;
  Scanner scanner(text, start);
  if (char c = scanner.peek(); c == '+' || c == '-') {
    number.negative = c == '-';
    scanner.take();
  }
  bool afterPoint = false;
  bool anyDigit = false;
  for (char c = scanner.peek();; c = scanner.peek()) {
    if (isDigit(c)) {
      addDigit(number, c - '0', afterPoint);
      anyDigit = true;
    } else if (c == '.' && !afterPoint) {
      afterPoint = true;
    } else {
      break;
    }
    scanner.take();
  }
  if (char c = scanner.peek(); anyDigit && (c == 'E' || c == 'e' || c == 'D' || c == 'd')) {
    scanner.take();
    number.exponent += scanExponent(scanner);
    scanner.peek();  // blanks after the exponent belong to the number too
  }
  number.end = scanner.position();
  return number;
}

double nearestDouble(const ScannedNumber& number) {
  const std::uint64_t pattern = nearestPattern(number, doubleFormat, 309);
  if (pattern == doubleFormat.infinityPattern()) raiseError(error::overflow);
  const bool negative = number.negative && pattern != 0;  // zero reads without a sign
  return std::bit_cast<double>(pattern | (negative ? std::uint64_t{1} << 63 : 0));
}

float nearestSingle(const ScannedNumber& number) {
  const std::uint64_t pattern = nearestPattern(number, singleFormat, 39);
  if (pattern == singleFormat.infinityPattern()) raiseError(error::overflow);
  const bool negative = number.negative && pattern != 0;
  const auto bits = static_cast<std::uint32_t>(pattern) | (negative ? std::uint32_t{1} << 31 : 0);
  return std::bit_cast<float>(bits);
}

double textToNumber(std::string_view text) { return nearestDouble(scanNumber(text, 0)); }

}  // namespace calcmeter
