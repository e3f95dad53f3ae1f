// The free format of printNumber and numberToText, from the system's reference outputs.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "numbers/number_format.hpp"
#include "runtime/error_landing.hpp"

namespace calcmeter {
namespace {

// Compares formatNumber's text for integers, singles and doubles with literal tables, then checks
// the two functions that give the same text in other shapes: numberToText as a Text value and
// numberItem with one blank added. Text starts with a blank or a minus sign, so the expected
// strings keep that first character. Case serves the doubles; the integer and single tables
// declare their own types so that a value reaches the call in its own width.
struct Case {
  const char* expected;
  double value;
};

TEST(FreeFormat, Integers) {
  const struct {
    std::int16_t value;
    // Holds the numberItem form; the formatNumber check below adds the closing blank itself, so "
    // 2" becomes " 2 ".
    const char* item;
  } cases[] = {{2, " 2 "}, {200, " 200 "}, {0, " 0 "}, {-5, "-5 "}, {32767, " 32767 "}, {-32768, "-32768 "}};
  for (const auto& c : cases) {
    EXPECT_EQ(numberItem(c.value).view(), c.item) << c.value;
    EXPECT_EQ(std::string(formatNumber(c.value).view()) + " ", c.item);
  }
}

TEST(FreeFormat, Doubles) {
  // Doubles show up to 15 digits, without trailing zeros, and stay in plain form while neither
  // side of the point needs more than 15 places. So 1e14 is written out, 1e15 needs 16 digits and
  // turns to D form, and the smallest normal double loses the zero that ends 2.22507385850720.
  const Case cases[] = {
      {" .333333333333333", 1.0 / 3},
      {" .666666666666667", 2.0 / 3},
      {" 11.77", 1177.0 / 100},
      {" 100000000000000", 1e14},
      {" 1D+15", 1e15},
      {" 1D+100", 1e100},
      {"-.5", -0.5},
      {"-2.5", -2.5},
      {" 0", 0.0},
      {" 0", -0.0},
      {" 1", 1.0},
      {" 999999999999999", 999999999999999.0},
      {" 1D+15", 999999999999999.5},    // all nines carry into a new digit
      {" .000000000000001", 1e-15},     // 15 places after the point
      {" 1D-16", 1e-16},
      {" 1.5D-16", 1.5e-16},
      {" .00000000000001", 1e-14},
      {" .123456789012345", 0.123456789012345},
      {" 1.23456789012346D-02", 0.0123456789012346},  // 16 places: exponent form
      {" 4.94065645841247D-324", std::numeric_limits<double>::denorm_min()},
      {" 1.79769313486232D+308", std::numeric_limits<double>::max()},
      {"-2.2250738585072D-308", -std::numeric_limits<double>::min()},
      {" 2.5", 2.5},
      {" 123456789012345", 123456789012345.0},
      {" 1.23456789012346D+15", 1234567890123456.0},
      {" 1234567.5", 1234567.5},
  };
  for (const Case& c : cases) EXPECT_EQ(formatNumber(c.value).view(), c.expected) << c.value;
}

TEST(FreeFormat, Singles) {
  // The same rules with 7 digits and the letter E: .0000001 fits in 7 places, while .001234567
  // would need 9 and goes to exponent form.
  const struct {
    const char* expected;
    float value;
  } cases[] = {
      {" .3333333", 1.0f / 3},
      {" 9999999", 9999999.0f},
      {" 1.234568E+07", 12345678.0f},
      {" .0000001", 0.0000001f},
      {" 1E-08", 0.00000001f},
      {" 1.234567E-03", 0.001234567f},
      {" 12", 12.0f},
      {" 3.46", 3.46f},
      {"-.5", -0.5f},
      {" 1E+07", 10000000.0f},
      {" 1.401298E-45", std::numeric_limits<float>::denorm_min()},
      {" 3.402823E+38", std::numeric_limits<float>::max()},
      {" 1.677722E+07", 16777216.0f},  // eight digits before the point
  };
  for (const auto& c : cases) EXPECT_EQ(formatNumber(c.value).view(), c.expected) << c.value;
}

// The first rounding to 16 digits is to nearest with ties to even, the second half up: the
// exact double 1234567890123454.5 ties at 16 digits and goes to ...454, which then rounds down.
TEST(FreeFormat, TwoRoundingsInOrder) {
  // If the first rounding took this tie up, ...455 would follow and the text would end in 346D+15.
  EXPECT_EQ(formatNumber(1234567890123454.5).view(), " 1.23456789012345D+15");
  // Here the even neighbour is above: ...455.5 goes to ...456, and its last digit 6 then lifts the
  // 15 kept digits to ...346.
  EXPECT_EQ(formatNumber(1234567890123455.5).view(), " 1.23456789012346D+15");
  EXPECT_EQ(formatNumber(0.1f).view(), " .1");   // 16 digits .1000000014901161
  EXPECT_EQ(formatNumber(0.1).view(), " .1");    // 16 digits .1000000000000000
  EXPECT_EQ(formatNumber(0.3).view(), " .3");    // .2999999999999999889 -> .3000000000000000
}

TEST(FreeFormat, NumberToTextKeepsTheSignBlank) {
  EXPECT_EQ(numberToText(12.0f).bytes(), " 12");
  EXPECT_EQ(numberToText(1.0f).bytes(), " 1");
  // The cast makes the argument a 16-bit integer, since a bare -7 is an int.
  EXPECT_EQ(numberToText(static_cast<std::int16_t>(-7)).bytes(), "-7");
  EXPECT_EQ(numberToText(0.25).bytes(), " .25");
}

TEST(FreeFormat, ItemsEndInOneBlank) {
  EXPECT_EQ(numberItem(1e15).view(), " 1D+15 ");
  EXPECT_EQ(numberItem(-0.5f).view(), "-.5 ");
}

TEST(FreeFormat, NonFiniteValuesRaiseOverflow) {
  for (double value : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                       std::numeric_limits<double>::quiet_NaN()}) {
    auto caught = catchRunTimeErrors([&] { (void)formatNumber(value); });
    // Stops the test when nothing was raised, because the next line reads through the result.
    ASSERT_TRUE(caught.has_value());
    EXPECT_EQ(caught->code, error::overflow);
  }
  auto caught = catchRunTimeErrors([] { (void)formatNumber(std::numeric_limits<float>::infinity()); });
  ASSERT_TRUE(caught.has_value());
  EXPECT_EQ(caught->code, error::overflow);
}

}  // namespace
}  // namespace calcmeter
