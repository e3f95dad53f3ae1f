// The kernel's two chains on the coprocessor path give the reference values.
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "bench/kernel_chains.hpp"
#include "float/engine.hpp"
#include "float/x87_path.hpp"
#include "support/engine_fixture.hpp"

namespace calcmeter {
namespace {

#ifdef CALCMETER_HAS_X87

// A double in the program's free format: the value to 16 significant digits, rounded half up to
// 15, trailing zeros dropped, no zero before the point, a sign position in front and a blank
// behind. Good for the magnitudes of the kernel's values (1e-1 to 1e2) only.
std::string freeFormat(double value) {
  char digits[32];
  std::snprintf(digits, sizeof digits, "%.15e", value);  // d.ddddddddddddddde+XX
  std::string mantissa = std::string(1, digits[0]) + std::string(digits + 2, 15);
  const int exponent = std::atoi(digits + 18);
  // Round the 16 digits half up to 15.
  const bool up = mantissa[15] >= '5';
  mantissa.resize(15);
  int point = exponent + 1;
  if (up) {
    int i = 14;
    while (i >= 0 && mantissa[i] == '9') mantissa[i--] = '0';
    if (i < 0) {
      mantissa.insert(mantissa.begin(), '1');
      mantissa.pop_back();
      ++point;
    } else {
      ++mantissa[i];
    }
  }
  std::string text = mantissa;
  if (point <= 0) {
    text.insert(std::size_t{0}, static_cast<std::size_t>(1 - point), '0');
    text[0] = '.';
  } else {
    text.insert(static_cast<std::size_t>(point), 1, '.');
  }
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  return (value < 0 ? "-" : " ") + text + " ";
}

using KernelOnX87 = testing::X87EngineTest;

TEST_F(KernelOnX87, ChainsGiveTheReferenceValues) {
  const auto& references = kernelReferences;
  KernelValues values[4];
  for (int i = 0; i < 4; ++i) values[i] = kernelStep<X87Path>(references[i].k);
  // Back to the unit's start state before the C library formats anything.
  stopEngine();
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(freeFormat(values[i].x), references[i].x) << "K = " << references[i].k;
    EXPECT_EQ(freeFormat(values[i].test2), references[i].test2) << "K = " << references[i].k;
    EXPECT_EQ(freeFormat(values[i].y), references[i].y) << "K = " << references[i].k;
    EXPECT_EQ(freeFormat(values[i].test4), references[i].test4) << "K = " << references[i].k;
  }
}

// The same chains rounded to double after every operation, as a compiler working in doubles
// would: the kernel must not compute this way.
struct RoundEveryStep : X87Path {
  static Real round(Real x) { return X87Path::loadDouble(X87Path::storeDouble(x)); }
  static Real multiply(Real a, Real b) { return round(X87Path::multiply(a, b)); }
  static Real divide(Real a, Real b) { return round(X87Path::divide(a, b)); }
  static Real add(Real a, Real b) { return round(X87Path::add(a, b)); }
  static Real squareRoot(Real x) { return round(X87Path::squareRoot(x)); }
  static Real naturalLog(Real x) { return round(X87Path::naturalLog(x)); }
  static Real power(Real x, Real y) { return round(X87Path::power(x, y)); }
};

TEST_F(KernelOnX87, ExtendedChainsDifferFromChainsRoundedAfterEveryStep) {
  int differing = 0;
  for (std::int16_t k = 2; k <= 200; ++k) {
    const KernelValues extended = kernelStep<X87Path>(k);
    const KernelValues doubles = kernelStep<RoundEveryStep>(k);
    if (extended.x != doubles.x || extended.y != doubles.y) ++differing;
  }
  EXPECT_GT(differing, 0);
}

#else
TEST(KernelOnX87, NeedsTheUnit) { GTEST_SKIP() << testing::noX87Unit; }
#endif

}  // namespace
}  // namespace calcmeter
