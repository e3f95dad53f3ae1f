/*
 * Checks the rating scale from a speed factor to a place on the screen: the factor is cut to
 * hundredths, exactly one band takes it if it is in range, and the marker's offset is counted from
 * that band's base. The label test needs no engine; the others run on the engine fixture.
 */
#include <gtest/gtest.h>

#include "bench/rating_scale.hpp"
#include "float/engine.hpp"
#include "support/engine_fixture.hpp"

namespace calcmeter {
namespace {

TEST(RatingScale, LabelLinesPutTheNumbersUnderTheTicks) {
  const struct {
    int base;
    const char* line;
  } cases[] = {
      {1, "1          2          3          4          5          6          7"},
      {7, "7          8          9         10         11         12         13"},
      {13, "13        14         15         16         17         18         19"},
      {97, "97        98         99         100        101        102       103"},
      {247, "247       248        249        250        251        252       253"},
  };
  for (const auto& c : cases) EXPECT_EQ(bandLabelLine(c.base), c.line) << c.base;
  // Seven labels whose ticks are 11 apart span 6 * 11 + 1 = 67 characters, whatever the digits in
  // the numbers.
  for (int band = 0; band < bandCount; ++band) EXPECT_EQ(bandLabelLine(bandBase(band)).size(), 67U);
  EXPECT_EQ(bandBase(bandCount - 1), 247);
}

class RatingOnEngine : public testing::NativeEngineTest {
 protected:

  // Returns the band's index, or -1 for none. The scan goes on after a hit so that an overlap is
  // reported.
  static int bandOf(double factor) {
    int found = -1;
    for (int band = 0; band < bandCount; ++band) {
      if (factorInBand(factor, band)) {
        EXPECT_EQ(found, -1) << "two bands hold " << factor;
        found = band;
      }
    }
    return found;
  }
};

TEST_F(RatingOnEngine, BandsCoverOneTo253WithoutOverlap) {
  const struct {
    double factor;
    int base;  // 0: no band
  } cases[] = {{1.0, 1}, {7.0, 1}, {7.01, 7}, {11.77, 7}, {13.0, 7}, {13.01, 13}, {253.0, 247},
               {253.01, 0}, {0.99, 0}, {-3.5, 0}, {247.0, 241}};
  for (const auto& c : cases) {
    const int band = bandOf(c.factor);
    EXPECT_EQ(band < 0 ? 0 : bandBase(band), c.base) << c.factor;
  }
}

TEST_F(RatingOnEngine, SpeedFactorIsCutToHundredths) {
  EXPECT_EQ(speedFactor(40.75f), 1.0);
  EXPECT_EQ(speedFactor(3.46f), 11.77);  // 11.777... is cut, not rounded
  // A negative factor must stay negative, so that it lands in no band.
  EXPECT_LT(speedFactor(-1.0f), 0.0);
}

TEST_F(RatingOnEngine, MarkerSitsOnTheTickOfWholeFactorsAndStopsAtTheEnd) {
  const struct {
    double factor;
    float base;
    float offset;
  } cases[] = {{11.77, 7.0f, 53.0f}, {1.0, 1.0f, 0.0f}, {7.0, 1.0f, 66.0f}, {7.01, 7.0f, 0.0f},
               {253.0, 247.0f, 66.0f}, {8.99, 7.0f, 22.0f}, {9.0, 7.0f, 22.0f}, {8.0, 7.0f, 11.0f}};
  // A whole step is 11, but 11.77 over base 7 gives 53, while 4.77 * 11 is only 52.47: a plain
  // factor of 11 rounded to nearest would fail here.
  for (const auto& c : cases) EXPECT_EQ(markerOffset(c.factor, c.base), c.offset) << c.factor;
}

}  // namespace
}  // namespace calcmeter
