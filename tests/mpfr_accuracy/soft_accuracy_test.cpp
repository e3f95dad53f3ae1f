// FYL2X and F2XM1 against MPFR: the emulation path is correctly rounded on every argument of a
// sample across the steps' domains; the unit, within one place, is reported beside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <iostream>
#include <utility>

#include "tests/mpfr_accuracy/mpfr_reference.hpp"

namespace calcmeter::testing {
namespace {

TEST(SoftAccuracy, StepsAreCorrectlyRounded) {
#ifdef CALCMETER_HAS_X87
  prepareEnginePath(EnginePath::coprocessor);
  resetEngine();
#endif
  softReset();
  const StepTallies t = measureSteps(2026, 4000);
  EXPECT_GT(t.softYLog2X.cases, 3900U);
  EXPECT_EQ(t.softYLog2X.notCorrectlyRounded, 0U) << "largest error " << t.softYLog2X.largestError << " places";
  EXPECT_EQ(t.softTwoToXMinus1.notCorrectlyRounded, 0U) << "largest error " << t.softTwoToXMinus1.largestError << " places";
#ifdef CALCMETER_HAS_X87
  EXPECT_LE(t.unitYLog2X.largestError, 1U);
  EXPECT_LE(t.unitTwoToXMinus1.largestError, 1U);
  std::cout << "correctly rounded: FYL2X soft " << t.softYLog2X.correctFraction() << " unit "
            << t.unitYLog2X.correctFraction() << "; F2XM1 soft " << t.softTwoToXMinus1.correctFraction() << " unit "
            << t.unitTwoToXMinus1.correctFraction() << '\n';
#endif
}

// The wider evaluation that decides the hard cases, on its own over the same kinds of arguments.
TEST(SoftAccuracy, WiderEvaluationIsCorrectlyRounded) {
  softReset();
  MpfrReference reference;
  OperandSource source(77);
  int logWrong = 0, expWrong = 0;
  for (int i = 0; i < 2000; ++i) {
    const StepArguments a = yLog2XArguments(source);
    const bool xOne = a.x == Extended{std::uint64_t{1} << 63, Extended::exponentBias};  // taken apart before
    if (const auto truth = reference.yLog2X(a.y, a.x); truth && !xOne) {
      logWrong += softPack(softYLog2XWide(softUnpack(a.y), softUnpack(a.x))) != *truth;
    }
    const Extended x = twoToXMinus1Argument(source);
    expWrong += softPack(softTwoToXMinus1Wide(softUnpack(x))) != *reference.twoToXMinus1(x);
  }
  EXPECT_EQ(logWrong, 0);
  EXPECT_EQ(expWrong, 0);
}

// The logarithm's table steps, every cell and its edges: x on a grid of 2^-15 over [1, 2) and
// [1/2, 1), with its neighbours one place either side, so that each border of the first step
// (1/128 wide) is met and each cell of the second (2^-15 wide in z, at least as wide in x) holds
// a point; y = 1 gives log2 x itself, and the results with e = 0 are the smallest the reduced
// evaluation forms.
TEST(SoftAccuracy, LogarithmOverEveryTableCell) {
  softReset();
  MpfrReference reference;
  constexpr int bias = Extended::exponentBias;
  const Extended one{std::uint64_t{1} << 63, bias};
  int wrong = 0;
  int cases = 0;
  for (std::uint64_t grid = std::uint64_t{1} << 63; grid >= std::uint64_t{1} << 63; grid += std::uint64_t{1} << 48) {
    for (const std::uint64_t sig : {grid - 1, grid, grid + 1}) {
      for (const int field : {bias, bias - 1}) {
        const Extended x{sig | (std::uint64_t{1} << 63), static_cast<std::uint16_t>(field)};
        if (x == one) continue;
        const Extended ours = softPack(softYLog2X(softUnpack(one), softUnpack(x)));
        wrong += ours != *reference.yLog2X(one, x);
        ++cases;
      }
    }
  }
  EXPECT_GT(cases, 190000);
  EXPECT_EQ(wrong, 0);
}

// The power of two's table steps, every cell and its edges: x on a grid of 2^-17 over (-1, 1),
// which holds each point where the fine step (1/65536) changes and each midpoint between two, where
// the remainder is 2^-17 either way. Each point is taken itself or one place to either side, in
// turn, and with both signs.
TEST(SoftAccuracy, PowerOfTwoOverEveryTableCell) {
  softReset();
  MpfrReference reference;
  constexpr int bias = Extended::exponentBias;
  int wrong = 0;
  int cases = 0;
  for (std::uint64_t step = 1; step < std::uint64_t{1} << 17; ++step) {
    const int lead = 63 - std::countl_zero(step);
    std::uint64_t sig = step << (63 - lead);
    int field = bias - 17 + lead;
    if (step % 3 == 1) ++sig;  // one place above: the low bits are clear
    if (step % 3 == 2) {       // one place below
      if (sig == std::uint64_t{1} << 63) {
        sig = ~std::uint64_t{0};
        --field;
      } else {
        --sig;
      }
    }
    for (const int sign : {0, 0x8000}) {
      const Extended x{sig, static_cast<std::uint16_t>(sign | field)};
      wrong += softPack(softTwoToXMinus1(softUnpack(x))) != *reference.twoToXMinus1(x);
      ++cases;
    }
  }
  EXPECT_EQ(cases, 2 * ((1 << 17) - 1));
  EXPECT_EQ(wrong, 0);
}

// The largest relative error of fast values against MPFR over a run of arguments: the argument x
// and the exact value are set by the caller, the fast value as a 128-bit integer times a power of 2.
class FastErrorMeter {
 public:
  FastErrorMeter() { mpfr_inits2(320, x_, exact_, fast_, low_, static_cast<mpfr_ptr>(nullptr)); }
  ~FastErrorMeter() { mpfr_clears(x_, exact_, fast_, low_, static_cast<mpfr_ptr>(nullptr)); }
  FastErrorMeter(const FastErrorMeter&) = delete;
  FastErrorMeter& operator=(const FastErrorMeter&) = delete;

  // x = sig * 2^(e - 63) with its sign.
  mpfr_ptr argument(std::uint64_t sig, int e, bool negative) {
    mpfr_set_uj_2exp(x_, sig, e - 63, MPFR_RNDN);
    if (negative) mpfr_neg(x_, x_, MPFR_RNDN);
    return x_;
  }
  mpfr_ptr exact() { return exact_; }

  // Takes in the fast value (the two's-complement words of `bits`) * 2^power against the exact one.
  void compare(soft::u128 bits, bool negate, long power) {
    mpfr_set_sj_2exp(fast_, static_cast<std::int64_t>(bits >> 64), power + 64, MPFR_RNDN);
    mpfr_set_uj_2exp(low_, static_cast<std::uint64_t>(bits), power, MPFR_RNDN);
    mpfr_add(fast_, fast_, low_, MPFR_RNDN);
    if (negate) mpfr_neg(fast_, fast_, MPFR_RNDN);
    mpfr_sub(fast_, fast_, exact_, MPFR_RNDN);
    mpfr_div(fast_, fast_, exact_, MPFR_RNDN);
    if (mpfr_zero_p(fast_)) return;
    long exponent = 0;
    const double mantissa = std::abs(mpfr_get_d_2exp(&exponent, fast_, MPFR_RNDN));
    worst_ = std::max(worst_, static_cast<double>(exponent) + std::log2(mantissa));
  }

  // log2 of the largest relative error since the last call, which starts a new run.
  double takeWorst() { return std::exchange(worst_, -1000.0); }

 private:
  mpfr_t x_, exact_, fast_, low_;
  double worst_ = -1000.0;
};

// A random significand, in half of the cases with its low 40 bits next to 0 or to all ones, which
// puts x next to the borders of the table steps.
std::uint64_t fastCaseSignificand(OperandSource& source, int i) {
  const std::uint64_t sig = source.bits() | (std::uint64_t{1} << 63);
  if (i % 4 == 1) return (sig & ~std::uint64_t{0xFFFFFFFFFF}) | (source.bits() & 0xFF);
  if (i % 4 == 2) return (sig | 0xFFFFFFFFFF) ^ (source.bits() & 0xFF);
  return sig;
}

// The fast values' error bounds, as the tests below measure them: the rounding of a fast value
// must leave to the wider evaluation every value that lies within them of a rounding midpoint.
constexpr double fastPowerOfTwoBound = -112.0;  // log2 of the relative error
constexpr double fastLogarithmBound = -110.0;

// A fast value next to a rounding midpoint, a little inside the larger of the two bounds, is never
// rounded by the fast path, on either side of the midpoint and at either end of the mantissa's
// range; one well outside them is. Narrowing the rounding's guard band below the bounds fails here.
TEST(SoftAccuracy, FastRoundingLeavesEveryValueWithinTheErrorBoundToTheWiderEvaluation) {
  constexpr double bound = std::max(fastPowerOfTwoBound, fastLogarithmBound);
  const soft::u128 midpointLow = soft::u128{1} << 63;  // half a unit of the 64-bit significand
  for (const soft::u128 top : {soft::u128{0x8000000000000000ULL}, soft::u128{0xFFFFFFFFFFFFFFFFULL}}) {
    const soft::u128 midpoint = (top << 64) | midpointLow;
    // The distance, in units of the mantissa's last place, that the bound allows at this mantissa.
    const auto allowed = static_cast<std::uint64_t>(std::ldexp(static_cast<double>(top), 64) * std::exp2(bound));
    for (const soft::u128 inside : {midpoint + allowed - allowed / 64, midpoint - allowed + allowed / 64}) {
      EXPECT_FALSE(softRoundFastValue(false, 16383, inside).has_value()) << std::hex << static_cast<std::uint64_t>(inside);
    }
    for (const soft::u128 outside : {midpoint + allowed * 64, midpoint - allowed * 64}) {
      EXPECT_TRUE(softRoundFastValue(false, 16383, outside).has_value()) << std::hex << static_cast<std::uint64_t>(outside);
    }
  }
}

// The fast F2XM1 value before its rounding, against MPFR, in each of its three ranges: within
// 2^-112 of the exact value. Its rounding test allows 2^-108, so an error that the rounded results
// would show only once in millions of arguments fails here at once.
TEST(SoftAccuracy, FastPowerOfTwoStaysWithinItsErrorBound) {
  struct Range {
    int lowest;
    int highest;
  };
  constexpr Range ranges[] = {{-9, -1}, {-17, -10}, {-70, -18}};  // exponents: j > 0, j = 0, x itself
  FastErrorMeter meter;
  OperandSource source(99);
  for (const Range& range : ranges) {
    for (int i = 0; i < 10000; ++i) {
      const std::uint64_t sig = fastCaseSignificand(source, i);
      const int e = source.between(range.lowest, range.highest);
      const bool negative = source.chance(2);
      const SoftQuickValue q = softTwoToXMinus1Quick(SoftReal{sig, Extended::exponentBias + e, negative, SoftClass::normal});
      mpfr_exp2(meter.exact(), meter.argument(sig, e, negative), MPFR_RNDN);
      mpfr_sub_ui(meter.exact(), meter.exact(), 1, MPFR_RNDN);
      meter.compare(static_cast<soft::u128>(q.value), false, q.power - 125);
    }
    EXPECT_LT(meter.takeWorst(), fastPowerOfTwoBound) << "exponents " << range.lowest << " to " << range.highest;
  }
}

// The same for FYL2X's fast logarithm, within 2^-110, whose error enters the product with y
// unchanged (the product adds below 2^-127): x next to 1 on either side (where z is kept apart
// and normalised, and where the reduced evaluation gives its smallest values), and over the
// exponents around, up to where the whole part takes the sum's top bits (|e| = 63) and past it.
TEST(SoftAccuracy, FastLogarithmStaysWithinItsErrorBound) {
  struct Range {
    int lowest;
    int highest;
  };
  constexpr Range ranges[] = {{-1, 0}, {-2, 2}, {-70, 70}, {-16383, 16383}};
  FastErrorMeter meter;
  OperandSource source(98);
  for (const Range& range : ranges) {
    for (int i = 0; i < 10000; ++i) {
      std::uint64_t sig = fastCaseSignificand(source, i);
      if (i % 8 == 3) sig = (std::uint64_t{1} << 63) | (source.bits() >> source.between(1, 60));  // 1 + small, times 2^e
      if (i % 8 == 5) sig = ~(source.bits() >> source.between(1, 60));                            // 2 - small, times 2^e
      const int e = source.between(range.lowest, range.highest);
      if (e == 0 && sig == std::uint64_t{1} << 63) continue;  // x = 1 is taken apart before
      const SoftQuickLogarithm q = softLog2Quick(SoftReal{sig, Extended::exponentBias + e, false, SoftClass::normal});
      mpfr_log2(meter.exact(), meter.argument(sig, e, false), MPFR_RNDN);
      // The mantissa is unsigned: its top word goes in halved, so that it reads as positive.
      meter.compare(q.mantissa >> 1, q.negative, q.exponent - Extended::exponentBias - 126);
    }
    EXPECT_LT(meter.takeWorst(), fastLogarithmBound) << "exponents " << range.lowest << " to " << range.highest;
  }
}

// Cases where the rounding decision is hardest to reach: exact results (powers of two), results
// that are exact midpoints, values next to 1 for the logarithm and next to 0 for F2XM1.
TEST(SoftAccuracy, ExactAndNearlyExactCases) {
  softReset();
  MpfrReference reference;
  constexpr int bias = Extended::exponentBias;
  const Extended one{std::uint64_t{1} << 63, bias};
  const StepArguments logCases[] = {
      {{0x8000000000000001ULL, bias}, {std::uint64_t{1} << 63, bias + 3}},  // y * 3, a midpoint: ties to even
      {{0xFFFFFFFFFFFFFFFDULL, bias}, {std::uint64_t{1} << 63, bias + 5}},  // y * 5, exact in 67 bits
      {one, {(std::uint64_t{1} << 63) | 1, bias}},                           // log2(1 + 2^-63)
      {one, {0xFFFFFFFFFFFFFFFFULL, bias - 1}},                              // log2(1 - 2^-64)
      {{0xB17217F7D1CF79ACULL, bias - 1}, {std::uint64_t{1} << 63, bias + 16000}},
      {{std::uint64_t{1} << 63, 1}, {0xC000000000000000ULL, bias - 5}},      // a denormal result
      // ln(4 (1 - 2^-64)) = 2 ln 2 - 2^-64 (1 - tiny): next to a midpoint, as ln 2 log2 e = 1.
      {{0xB17217F7D1CF79ACULL, bias - 1}, {0xFFFFFFFFFFFFFFFFULL, bias + 1}},
  };
  const std::uint64_t wideBefore = softWideEvaluations();
  for (const auto& c : logCases) {
    const Extended ours = softPack(softYLog2X(softUnpack(c.y), softUnpack(c.x)));
    EXPECT_EQ(toHex(ours), toHex(*reference.yLog2X(c.y, c.x))) << toHex(c.y) << ' ' << toHex(c.x);
  }
  const Extended expCases[] = {
      {std::uint64_t{1} << 63, 1},                       // the smallest normal
      {1, 0},                                            // the smallest denormal
      {0xFFFFFFFFFFFFFFFFULL, bias - 1},                 // just below 1
      {0xFFFFFFFFFFFFFFFFULL, 0x8000 | (bias - 1)},      // just above -1
      {std::uint64_t{1} << 63, bias - 9},                // 1/512, at the edge of the reduction
      {(std::uint64_t{1} << 63) | 1, bias - 9},
      // The edges of the fine reduction step 1/65536: its first step at 2^-17 either side of 0,
      // the largest steps (+-128) just below 1/512 and at 3/512, where the remainder is -1/512.
      {std::uint64_t{1} << 63, bias - 17},
      {std::uint64_t{1} << 63, 0x8000 | (bias - 17)},
      {0xFFFFFFFFFFFFFFFFULL, bias - 18},
      {0xFFFFFFFFFFFFFFFFULL, bias - 10},
      {0xFFFFFFFFFFFFFFFFULL, 0x8000 | (bias - 10)},
      {0xC000000000000000ULL, bias - 8},
      {0xC000000000000000ULL, 0x8000 | (bias - 8)},
      // Tiny x, where 2^x - 1 rounds like x ln 2, with significands (found from the continued
      // fraction of ln 2) that put x ln 2 within 2^-58 places of a midpoint: beyond what 128
      // fraction bits can decide.
      {0xD0059871F9C66B12ULL, bias - 200},
      {0x83BF46F2D9EC9925ULL, 0x8000 | (bias - 200)},
  };
  for (const Extended& x : expCases) {
    EXPECT_EQ(toHex(softPack(softTwoToXMinus1(softUnpack(x)))), toHex(*reference.twoToXMinus1(x))) << toHex(x);
  }
  // The logarithm next to a midpoint and the two hard F2XM1 cases went to the wider evaluation.
  EXPECT_GE(softWideEvaluations() - wideBefore, 3U);
}

}  // namespace
}  // namespace calcmeter::testing
