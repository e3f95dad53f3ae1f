// The sticky exception flags the emulation's loads and stores leave, against the unit's status
// word after the same instruction: the flags that never trap (denormal operand, underflow,
// inexact) are part of the state the emulation keeps as the unit does, and the differential
// tests compare only values and errors.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

#include "float/engine.hpp"
#include "float/soft_operations.hpp"
#include "float/x87_path.hpp"
#include "float/x87_status.hpp"
#include "support/engine_fixture.hpp"

#ifdef CALCMETER_HAS_X87

namespace calcmeter {
namespace {

class SoftFlags : public testing::X87EngineTest {
 protected:
  // A load whose value nobody reads would be left out by the compiler, with its flags.
  static void keep(long double value) { asm volatile("" : : "m"(value)); }

  // The flags after `unit` on the unit and after `emulation` on the emulation, each from clear.
  template <class Unit, class Emulation>
  static std::pair<std::uint16_t, std::uint16_t> flagsAfter(Unit unit, Emulation emulation) {
    resetEngine();
    unit();
    const std::uint16_t unitFlags = x87::statusWord() & x87::flag::all;
    resetEngine();
    softReset();
    emulation();
    const std::uint16_t softFlags = softState().flags & x87::flag::all;
    softReset();
    return {unitFlags, softFlags};
  }
};

constexpr int bias = Extended::exponentBias;
constexpr std::uint64_t one = std::uint64_t{1} << 63;

// Stores to single and double: exact, inexact, rounding up to a carry, the narrower format's
// denormals (exact and inexact), a value that underflows to zero, and the special values.
TEST_F(SoftFlags, StoresLeaveTheUnitsFlags) {
  const Extended cases[] = {
      {one, bias},                                              // 1: exact
      {one | 1, bias},                                          // inexact in both formats
      {~std::uint64_t{0}, bias + 3},                            // rounds up with a carry
      {one | (std::uint64_t{1} << 39), bias},                   // a tie in single (to even: down)
      {one | (std::uint64_t{3} << 39), 0x8000 | bias},          // a tie in single (to even: up)
      {one, bias - 140},                                        // a single denormal, exact
      {one | 1, bias - 140},                                    // a single denormal, inexact
      {one, bias - 1070},                                       // a double denormal, exact
      {one | 1, bias - 1070},                                   // a double denormal, inexact
      {one, bias - 2000},                                       // to zero in both
      {one | 12345, 1},                                         // the smallest extended normals
      {0, 0x8000},                                              // -0
      {one, 0x7FFF},                                            // infinity
      {(std::uint64_t{3} << 62) | 99, 0x7FFF},                  // a quiet NaN
  };
  for (const Extended& x : cases) {
    const auto single = flagsAfter([&] { (void)X87Path::storeSingle(X87Path::fromExtended(x)); },
                                   [&] { (void)softStoreSingle(softUnpack(x)); });
    EXPECT_EQ(single.second, single.first) << "single " << toHex(x);
    const auto dbl = flagsAfter([&] { (void)X87Path::storeDouble(X87Path::fromExtended(x)); },
                                [&] { (void)softStoreDouble(softUnpack(x)); });
    EXPECT_EQ(dbl.second, dbl.first) << "double " << toHex(x);
  }
}

// Loads from single and double: a denormal operand is flagged, nothing else is.
TEST_F(SoftFlags, LoadsLeaveTheUnitsFlags) {
  const std::uint32_t singles[] = {0x3F800000, 0x00000001, 0x807FFFFF, 0x00800000, 0x80000000, 0x7F800000, 0x7FC00001};
  for (const std::uint32_t bits : singles) {
    const auto flags = flagsAfter([&] { keep(X87Path::loadSingle(std::bit_cast<float>(bits))); },
                                  [&] { (void)softLoadSingle(bits); });
    EXPECT_EQ(flags.second, flags.first) << "single " << hexDigits(bits, 8);
  }
  const std::uint64_t doubles[] = {0x3FF0000000000000, 0x0000000000000001, 0x800FFFFFFFFFFFFF, 0x0010000000000000,
                                   0x0000000000000000, 0xFFF0000000000000, 0x7FF8000000000001};
  for (const std::uint64_t bits : doubles) {
    const auto flags = flagsAfter([&] { keep(X87Path::loadDouble(std::bit_cast<double>(bits))); },
                                  [&] { (void)softLoadDouble(bits); });
    EXPECT_EQ(flags.second, flags.first) << "double " << hexDigits(bits, 16);
  }
}

}  // namespace
}  // namespace calcmeter

#endif
