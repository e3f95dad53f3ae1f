// Reading numbers from text: the syntax, and the nearest double or single against the C
// library's correctly rounded conversions.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

#include "numbers/text_to_number.hpp"
#include "runtime/error_landing.hpp"

namespace calcmeter {
namespace {

std::uint64_t bitsOf(double value) { return std::bit_cast<std::uint64_t>(value); }

TEST(TextToNumber, Syntax) {
  const struct {
    const char* text;
    double value;
  } cases[] = {
      {"12", 12},        {" 1", 1},          {"09", 9},          {"00", 0},         {"1 2", 12},
      {"12:30", 12},     {"-3.5E1", -35},    {"", 0},            {"abc", 0},        {"+7", 7},
      {"1.5.5", 1.5},    {"1e", 1},          {"2D", 2},          {"1e+", 1},        {"1d2", 100},
      {"2.5e-1x", 0.25}, {" - 4 . 5 e 1 ", -45}, {"\t1\r\n2", 12}, {".5", 0.5},      {"5.", 5},
      {"-", 0},          {".", 0},           {"E5", 0},          {"--1", 0},        {"1e+-2", 1},
      {"0e999999", 0},   {"1e-99999999999", 0}, {"0.000000000000000000000000000001e30", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(bitsOf(textToNumber(c.text)), bitsOf(c.value)) << '"' << c.text << '"';
  EXPECT_EQ(bitsOf(textToNumber("-0")), 0u);  // zero has no sign
  EXPECT_EQ(bitsOf(textToNumber("-1e-400")), 0u);
}

TEST(TextToNumber, RangeEdges) {
  EXPECT_EQ(textToNumber("1.7976931348623157e308"), std::numeric_limits<double>::max());
  EXPECT_EQ(textToNumber("4.9406564584124654e-324"), std::numeric_limits<double>::denorm_min());
  EXPECT_EQ(textToNumber("2.4703282292062328e-324"), std::numeric_limits<double>::denorm_min());  // above the half
  EXPECT_EQ(textToNumber("2.4703282292062327e-324"), 0.0);  // below the half
  EXPECT_EQ(textToNumber("1e-400"), 0.0);
  // The largest value that still rounds down to the largest double: half an ulp below 2^1024.
  EXPECT_EQ(textToNumber("1.797693134862315807e308"), std::numeric_limits<double>::max());
}

TEST(TextToNumber, BeyondTheDoubleRangeRaisesOverflow) {
  for (const char* text : {"1e309", "-1e309", "1.797693134862315808e308", "1e99999999999"}) {
    auto caught = catchRunTimeErrors([&] { (void)textToNumber(text); });
    ASSERT_TRUE(caught.has_value()) << text;
    EXPECT_EQ(caught->code, error::overflow) << text;
  }
}

// A long mantissa keeps its first 800 digits exactly and the rest as "something non-zero
// follows": a half point between two doubles written out in full, with a 1 far behind it,
// must round up, and without it must round to even.
TEST(TextToNumber, LongMantissasRoundExactly) {
  const auto withZeros = [](const char* before, const char* after) {
    std::string text = "9007199254740993";  // 2^53 + 1: half way between two doubles
    text.append(before).append(900, '0').append(after);
    return text;
  };
  EXPECT_EQ(textToNumber("9007199254740993"), 9007199254740992.0);
  EXPECT_EQ(textToNumber(withZeros(".", "1")), 9007199254740994.0);
  EXPECT_EQ(textToNumber(withZeros("", "1e-901")), 9007199254740994.0);
  EXPECT_EQ(textToNumber(withZeros("", "e-900")), 9007199254740992.0);
}

// A value exactly half way between two neighbours rounds to the one with the even significand:
// up as often as down, in both formats.
TEST(TextToNumber, ExactTiesRoundToEven) {
  const struct {
    const char* text;
    double nearest;
  } doubles[] = {
      {"9007199254740993", 9007199254740992.0},    // 2^53 + 1: down to the even 2^53
      {"9007199254740995", 9007199254740996.0},    // 2^53 + 3: up to the even 2^53 + 4
      {"18014398509481986", 18014398509481984.0},  // 2^54 + 2: down
      {"18014398509481990", 18014398509481992.0},  // 2^54 + 6: up
      {"-9007199254740995", -9007199254740996.0},
  };
  for (const auto& c : doubles) EXPECT_EQ(bitsOf(textToNumber(c.text)), bitsOf(c.nearest)) << c.text;
  const struct {
    const char* text;
    float nearest;
  } singles[] = {
      {"16777217", 16777216.0F},  // 2^24 + 1: down
      {"16777219", 16777220.0F},  // 2^24 + 3: up
      {"33554438", 33554440.0F},  // 2^25 + 6: up
      {"33554434", 33554432.0F},  // 2^25 + 2: down
  };
  for (const auto& c : singles) {
    EXPECT_EQ(std::bit_cast<std::uint32_t>(nearestSingle(scanNumber(c.text, 0))), std::bit_cast<std::uint32_t>(c.nearest))
        << c.text;
  }
}

// Random decimal texts of up to 20 digits over the whole range, denormals included, against
// strtod and strtof, which round correctly.
TEST(TextToNumber, NearestAgreesWithTheCLibrary) {
  std::mt19937_64 random(12345);
  for (int i = 0; i < 20000; ++i) {
    std::string text = std::to_string(random() % 100000000000000000ULL);
    text.append(std::to_string(random() % 1000)).append("e");
    text.append(std::to_string(static_cast<int>(random() % 700) - 360));
    const double expected = std::strtod(text.c_str(), nullptr);
    if (std::isinf(expected)) continue;
    ASSERT_EQ(bitsOf(textToNumber(text)), bitsOf(expected)) << text;
    const float single = std::strtof(text.c_str(), nullptr);
    if (std::isinf(single)) continue;
    ScannedNumber scanned = scanNumber(text, 0);
    ASSERT_EQ(std::bit_cast<std::uint32_t>(nearestSingle(scanned)), std::bit_cast<std::uint32_t>(single)) << text;
  }
}

TEST(TextToNumber, ScanningStopsAfterTheNumberAndItsBlanks) {
  EXPECT_EQ(scanNumber("12 , 3", 0).end, 3u);
  EXPECT_EQ(scanNumber("1e5  x", 0).end, 5u);
  EXPECT_EQ(scanNumber("abc", 0).end, 0u);
  EXPECT_EQ(scanNumber("1,2", 2).end, 3u);
}

}  // namespace
}  // namespace calcmeter
