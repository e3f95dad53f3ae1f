// The power-of-ten table's contract, checked in exact integers: 10^k = (T + delta) x 2^b with
// 0 <= delta < 1, and delta = 0 exactly where the entry says so. A table rounded the wrong way
// would only show in values within 2^-75 of a rounding boundary, too rare for random tests.
#include <gmp.h>
#include <gtest/gtest.h>

#include "numbers/decimal_powers.hpp"

namespace calcmeter {
namespace {

TEST(PowersOfTen, EachEntryIsThePowerRoundedDown) {
  mpz_t power, significand, next, scaledPower;
  mpz_inits(power, significand, next, scaledPower, nullptr);
  for (int k = smallestPowerOfTen; k <= largestPowerOfTen; ++k) {
    const PowerOfTen& entry = powerOfTen(k);
    mpz_set_ui(significand, entry.high);
    mpz_mul_2exp(significand, significand, 64);
    mpz_add_ui(significand, significand, entry.low);
    ASSERT_EQ(mpz_sizeinbase(significand, 2), 128u) << k;
    mpz_add_ui(next, significand, 1);
    // Compare T x 2^b and (T + 1) x 2^b with 10^k after moving 2^b and 10^-k to integer sides.
    mpz_ui_pow_ui(power, 10, static_cast<unsigned long>(k < 0 ? -k : k));
    if (k >= 0) {
      if (entry.binaryExponent >= 0) {
        mpz_mul_2exp(significand, significand, static_cast<mp_bitcnt_t>(entry.binaryExponent));
        mpz_mul_2exp(next, next, static_cast<mp_bitcnt_t>(entry.binaryExponent));
        mpz_set(scaledPower, power);
      } else {
        mpz_mul_2exp(scaledPower, power, static_cast<mp_bitcnt_t>(-entry.binaryExponent));
      }
    } else {
      ASSERT_LT(entry.binaryExponent, 0) << k;
      mpz_mul(significand, significand, power);
      mpz_mul(next, next, power);
      mpz_set_ui(scaledPower, 1);
      mpz_mul_2exp(scaledPower, scaledPower, static_cast<mp_bitcnt_t>(-entry.binaryExponent));
    }
    ASSERT_LE(mpz_cmp(significand, scaledPower), 0) << k;
    ASSERT_GT(mpz_cmp(next, scaledPower), 0) << k;
    ASSERT_EQ(mpz_cmp(significand, scaledPower) == 0, entry.exact) << k;
  }
  mpz_clears(power, significand, next, scaledPower, nullptr);
}

}  // namespace
}  // namespace calcmeter
