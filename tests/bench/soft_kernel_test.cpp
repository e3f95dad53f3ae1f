// The kernel's reference values computed on the emulation path, and the same bits as the unit.
#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <string>

#include "bench/kernel_chains.hpp"
#include "float/engine.hpp"
#include "float/soft_path.hpp"
#include "float/x87_path.hpp"
#include "support/engine_fixture.hpp"

namespace calcmeter {
namespace {

// Resets the emulation both before and after each test, so no state passes between these tests or
// on to later ones.
class SoftKernelTest : public ::testing::Test {
 protected:
  void SetUp() override { softReset(); }
  void TearDown() override { softReset(); }
};

// The kernel values as the free number format shows them (15 significant digits, no leading 0).
std::string shown(double v) {
  char text[40];
  // %.15g rounds to 15 significant digits and drops trailing zeros, which is why the first x below
  // has only 13 digits.
  std::snprintf(text, sizeof text, "%.15g", v);
  std::string s = text;
  // Searching backwards from position 0 can match only at the start, so 0.585392930466129 becomes
  // .585392930466129 while 10.5 keeps its zero.
  if (s.rfind("0.", 0) == 0) s.erase(0, 1);
  return s;
}

TEST_F(SoftKernelTest, KernelGivesTheReferenceValues) {
  const struct {
    std::int16_t k;
    const char* x;
    const char* test2;
    const char* y;
    const char* test4;
  } references[] = {
      {2, "1.180832560419", "9.29787566632506", "2.77768938806888", ".585392930466129"},
      {3, "1.54685064566453", "12.1799020960771", "4.15338733129291", ".875318742142296"},
      {100, "4.17983076184931", "32.9119877217525", "17.9845516415148", "3.79021118551529"},
      {200, "4.64229177031256", "36.5534057359109", "20.8506149121955", "4.39422874922551"},
  };
  for (const auto& r : references) {
    // One call yields all four values, so a wrong x and a wrong test4 for the same K come from the
    // same run.
    const KernelValues v = kernelStep<SoftPath>(r.k);
    EXPECT_EQ(shown(v.x), r.x) << "K = " << r.k;
    EXPECT_EQ(shown(v.test2), r.test2) << "K = " << r.k;
    EXPECT_EQ(shown(v.y), r.y) << "K = " << r.k;
    EXPECT_EQ(shown(v.test4), r.test4) << "K = " << r.k;
  }
}

#ifdef CALCMETER_HAS_X87
// Stricter than the 15 digits above: comparing bit patterns catches a difference in the last bit
// of a double and tells 0 from -0, which == does not. It covers 199 values of K.
TEST_F(SoftKernelTest, KernelEqualsTheUnitForEveryK) {
  // The coprocessor path is chosen and reset before the first X87Path step; the fixture has reset
  // only the emulation.
  prepareEnginePath(EnginePath::coprocessor);
  resetEngine();
  for (std::int16_t k = 2; k <= 200; ++k) {
    const KernelValues soft = kernelStep<SoftPath>(k);
    const KernelValues unit = kernelStep<X87Path>(k);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(soft.x), std::bit_cast<std::uint64_t>(unit.x)) << "K = " << k;
    EXPECT_EQ(std::bit_cast<std::uint64_t>(soft.y), std::bit_cast<std::uint64_t>(unit.y)) << "K = " << k;
    EXPECT_EQ(std::bit_cast<std::uint64_t>(soft.test2), std::bit_cast<std::uint64_t>(unit.test2)) << "K = " << k;
    EXPECT_EQ(std::bit_cast<std::uint64_t>(soft.test4), std::bit_cast<std::uint64_t>(unit.test4)) << "K = " << k;
  }
}
#else
// Keeps the same test name in builds without the unit, so it is listed as skipped and does not
// vanish.
TEST_F(SoftKernelTest, KernelEqualsTheUnitForEveryK) { GTEST_SKIP() << testing::noX87Unit; }
#endif

}  // namespace
}  // namespace calcmeter
