// The free format against an independent expansion: MPFR gives the exact decimal digits of
// each value, and the rounding and layout rules are applied here to those digits as text.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "numbers/decimal_digits.hpp"
#include "numbers/number_format.hpp"

namespace calcmeter {
namespace {

// A magnitude as 0.digits x 10^exponent.
struct DecimalText {
  std::string digits;
  long exponent = 0;
};

// Adds one unit in the last place of digits; a carry out of the first digit makes "1" and
// raises the exponent, keeping the length.
void incrementLast(DecimalText& value) {
  for (std::size_t i = value.digits.size(); i-- > 0;) {
    if (value.digits[i] != '9') {
      ++value.digits[i];
      return;
    }
    value.digits[i] = '0';
  }
  value.digits.insert(value.digits.begin(), '1');
  value.digits.pop_back();
  ++value.exponent;
}

// The magnitude rounded to 16 digits, to nearest with ties to even. Twenty digits rounded
// towards zero and away from zero agree exactly when the value has at most twenty digits;
// otherwise the value lies strictly inside the truncation's last unit.
DecimalText sixteenDigitReference(const mpfr_t magnitude) {
  char down[32];
  char up[32];
  mpfr_exp_t downExponent = 0;
  mpfr_exp_t upExponent = 0;
  mpfr_get_str(down, &downExponent, 10, 20, magnitude, MPFR_RNDZ);
  mpfr_get_str(up, &upExponent, 10, 20, magnitude, MPFR_RNDA);
  const bool exact = std::string(down) == up && downExponent == upExponent;
  DecimalText value{std::string(down, 16), downExponent};
  const std::string tail(down + 16, 4);
  const bool odd = (value.digits[15] - '0') % 2 == 1;
  if (tail > "5000" || (tail == "5000" && (!exact || odd))) incrementLast(value);
  return value;
}

std::string referenceFreeFormat(const mpfr_t magnitude, bool negative, int limit, char letter) {
  if (mpfr_zero_p(magnitude)) return " 0";
  DecimalText value = sixteenDigitReference(magnitude);
  const bool up = value.digits[static_cast<std::size_t>(limit)] >= '5';
  value.digits.resize(static_cast<std::size_t>(limit));
  if (up) incrementLast(value);
  while (value.digits.back() == '0') value.digits.pop_back();

  // Built with append only: GCC 12 warns wrongly about chains of string additions.
  const auto n = static_cast<long>(value.digits.size());
  const long e = value.exponent;
  const auto count = [](long c) { return static_cast<std::size_t>(c); };
  std::string text = negative ? "-" : " ";
  if (e <= limit && n - e <= limit) {
    if (e <= 0) return text.append(".").append(count(-e), '0').append(value.digits);
    if (e < n) return text.append(value.digits, 0, count(e)).append(".").append(value.digits, count(e));
    return text.append(value.digits).append(count(e - n), '0');
  }
  text.push_back(value.digits[0]);
  if (n > 1) text.append(".").append(value.digits, 1);
  const long exponent = e - 1;
  text.push_back(letter);
  text.push_back(exponent < 0 ? '-' : '+');
  if (std::labs(exponent) < 10) text.push_back('0');
  return text.append(std::to_string(std::labs(exponent)));
}

class Differential : public ::testing::Test {
 protected:
  void SetUp() override { mpfr_init2(exact_, 64); }
  void TearDown() override { mpfr_clear(exact_); }

  // Checks the text, and the 16 digits by both ways of deciding their rounding.
  template <class Real>
  void check(Real value) {
    if (!std::isfinite(value) || failures_ >= 10) return;
    if constexpr (sizeof(Real) == 8) {
      mpfr_set_d(exact_, std::fabs(value), MPFR_RNDN);
    } else {
      mpfr_set_flt(exact_, std::fabs(value), MPFR_RNDN);
    }
    ++checked_;
    const bool single = sizeof(Real) == 4;
    const std::string expected = referenceFreeFormat(exact_, std::signbit(value) && value != 0, single ? 7 : 15, single ? 'E' : 'D');
    const std::string actual(formatNumber(value).view());
    if (actual != expected) {
      ++failures_;
      ADD_FAILURE() << "value " << std::hexfloat << value << ": " << actual << " instead of " << expected;
    }
    if (value == 0) return;
    const DecimalText reference = sixteenDigitReference(exact_);
    const BinaryValue binary = unpackValue(value).magnitude;
    for (RoundingDecision decision : {RoundingDecision::fast, RoundingDecision::alwaysExact}) {
      const SixteenDigits digits = sixteenDigits(binary, decision);
      if (std::to_string(digits.digits) != reference.digits || digits.exponent != reference.exponent) {
        ++failures_;
        ADD_FAILURE() << "value " << std::hexfloat << value << ": 16 digits " << digits.digits << "E" << digits.exponent
                      << " instead of " << reference.digits << "E" << reference.exponent;
      }
    }
  }

  // The nearest double or single of a decimal text and its two neighbours.
  void checkAround(const std::string& decimal, bool single) {
    if (single) {
      const float value = std::strtof(decimal.c_str(), nullptr);
      for (float v : {value, std::nextafter(value, 0.0f), std::nextafter(value, HUGE_VALF)}) check(v);
    } else {
      const double value = std::strtod(decimal.c_str(), nullptr);
      for (double v : {value, std::nextafter(value, 0.0), std::nextafter(value, HUGE_VAL)}) check(v);
    }
  }

  // count random digits, the first not zero, then the given ending and a random exponent.
  std::string decimalNear(int count, const char* ending, int lowestExponent, int highestExponent) {
    std::string text(1, static_cast<char>('1' + random_() % 9));
    while (static_cast<int>(text.size()) < count) text.push_back(static_cast<char>('0' + random_() % 10));
    const auto span = static_cast<unsigned>(highestExponent - lowestExponent + 1);
    const int exponent = lowestExponent + static_cast<int>(random_() % span);
    return text.append(ending).append("e").append(std::to_string(exponent));
  }

  mpfr_t exact_;
  std::mt19937_64 random_{20261223};
  int checked_ = 0;
  int failures_ = 0;
};

// Random bit patterns over the whole range of both formats, denormals included.
TEST_F(Differential, RandomBitPatterns) {
  for (int i = 0; i < 40000; ++i) check(std::bit_cast<double>(random_()));
  for (int i = 0; i < 30000; ++i) check(std::bit_cast<float>(static_cast<std::uint32_t>(random_())));
  EXPECT_GT(checked_, 69000);
}

// Values next to the boundaries of both roundings: the half points of the 16th digit (a 17th
// digit of 5), of the last digit kept (15th or 7th), and exact ties of the 16-digit rounding.
TEST_F(Differential, ValuesNextToDecimalRoundingBoundaries) {
  for (int i = 0; i < 5000; ++i) checkAround(decimalNear(16, "5", -340, 290), false);
  for (int i = 0; i < 5000; ++i) checkAround(decimalNear(15, "5", -325, 290), false);
  for (int i = 0; i < 3000; ++i) checkAround(decimalNear(7, "5", -50, 30), true);
  for (int i = 0; i < 2000; ++i) checkAround(decimalNear(16, "5", -50, 30), true);
  for (int i = 0; i < 2000; ++i) {
    // n + 1/2 for 16-digit n below 2^52: an exact double with a 17th digit of 5.
    const auto n = static_cast<double>(1000000000000000ULL + random_() % 3503599627370496ULL);
    check(n + 0.5);
  }
  EXPECT_GT(checked_, 45000);
}

}  // namespace
}  // namespace calcmeter
