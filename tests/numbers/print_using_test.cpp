// Numbers written by a picture, from the system's reference outputs for "###.##".
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "numbers/print_using.hpp"
#include "runtime/error_landing.hpp"

namespace calcmeter {
namespace {

// Checks formatUsing, which writes a number into a field described by a picture, against fixed
// outputs for singles, doubles and 16-bit integers. A number too wide for its field comes out
// behind a percent sign, in full or in exponent form. Pictures that cannot be used and values that
// are not finite raise errors instead, caught here by catchRunTimeErrors.
TEST(PrintUsing, ReferenceOutputsOfTheElapsedTimePicture) {
  // The minus sign takes a position of the field: -12.34 just fits, -123.4 does not. Rounding
  // comes before the width check, so 999.996 becomes 1000.00 and overruns. In exponent form
  // 99995000 is 99.995E+06, which rounds to 100.00 and is rewritten as 10.00E+07.
  const struct {
    float value;
    const char* expected;
  } cases[] = {
      {3.46f, "  3.46"},     {0.0f, "  0.00"},        {0.004f, "  0.00"},       {0.006f, "  0.01"},
      {0.125f, "  0.13"},    {12.3456f, " 12.35"},    {999.994f, "999.99"},     {-0.5f, " -0.50"},
      {-12.34f, "-12.34"},   {-123.4f, "%-123.40"},   {999.996f, "%1000.00"},   {12345678.0f, "% 12.35E+06"},
      {-0.001f, " -0.00"},   {-0.0f, "  0.00"},       {99.995f, "100.00"},      {-99.996f, "%-100.00"},
      {9999.0f, "%9999.00"}, {99999.0f, "%99999.00"}, {999999.0f, "%999999.00"}, {9999999.0f, "%9999999.00"}, {99995000.0f, "% 10.00E+07"},
      {-12345678.0f, "%-12.35E+06"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatUsing("###.##", c.value).bytes(), c.expected) << c.value;
}

TEST(PrintUsing, OtherPictures) {
  // Exponent form keeps the first position for the sign, so #### leaves three digits for 123D+06
  // and #.## leaves none before the point.
  const struct {
    const char* picture;
    double value;
    const char* expected;
  } cases[] = {
      {"###", 0.4, "  0"},       {"###", 0.5, "  1"},          {"###", -7.0, " -7"},
      {"#", 0.0, "0"},           {"#.#", 0.25, "0.3"},         {".##", 0.5, ".50"},
      {".##", -0.5, "%-.50"},    {"##.###", 1e-20, " 0.000"}, {"##", 1e10, "% 1D+10"},
      {"####", 123456789.0, "% 123D+06"}, {"#.##", 1e100, "% .10D+101"},
      {"########################", 1.0, "                       1"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatUsing(c.picture, c.value).bytes(), c.expected) << c.picture << " " << c.value;
}

TEST(PrintUsing, Integers) {
  EXPECT_EQ(formatUsing("###.##", std::int16_t{42}).bytes(), " 42.00");
  EXPECT_EQ(formatUsing("#", std::int16_t{32767}).bytes(), "%32767");
  // In these tables a plain number overruns its field by at most four characters: -32768 is five
  // over here and changes form, but four over in ## below.
  EXPECT_EQ(formatUsing("#", std::int16_t{-32768}).bytes(), "%-3E+04");
  EXPECT_EQ(formatUsing("##", std::int16_t{-32768}).bytes(), "%-32768");
}

TEST(PrintUsing, RaisesIllegalFunctionCallForBadFields) {
  const char* pictures[] = {"#########################",  // 25 positions
                            "####################.####",   // 20 + point + 4
                            "", ".", "#,#", "##.#.#"};
  for (const char* picture : pictures) {
    auto caught = catchRunTimeErrors([&] { (void)formatUsing(picture, 1.0f); });
    ASSERT_TRUE(caught.has_value()) << picture;
    EXPECT_EQ(caught->code, error::illegalFunctionCall) << picture;
  }
  // 19 positions, the point and 4 more make 24, the longest field accepted here.
  EXPECT_FALSE(catchRunTimeErrors([] { (void)formatUsing("###################.####", 1.0f); }));  // 24
}

TEST(PrintUsing, RaisesOverflowForNonFiniteValues) {
  auto caught = catchRunTimeErrors([] { (void)formatUsing("###.##", std::numeric_limits<double>::infinity()); });
  ASSERT_TRUE(caught.has_value());
  EXPECT_EQ(caught->code, error::overflow);
}

}  // namespace
}  // namespace calcmeter
