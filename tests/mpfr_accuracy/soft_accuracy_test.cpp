// FYL2X and F2XM1 against MPFR: the emulation path is correctly rounded on every argument of a
// sample across the steps' domains; the unit, within one place, is reported beside it.
#include <gtest/gtest.h>

#include <iostream>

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
  };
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
  };
  for (const Extended& x : expCases) {
    EXPECT_EQ(toHex(softPack(softTwoToXMinus1(softUnpack(x)))), toHex(*reference.twoToXMinus1(x))) << toHex(x);
  }
}

}  // namespace
}  // namespace calcmeter::testing
