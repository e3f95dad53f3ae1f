/*
 * Converts an elapsed time to a speed factor, decides which band holds it, and gives the label
 * line and marker position for that band. Measured values are calculated and compared in the float
 * engine's extended format and rounded when stored.
 */
#include "bench/rating_scale.hpp"

#include "float/float_engine.hpp"

namespace calcmeter {
namespace {

using E = FloatEngine;

constexpr int tickSpacing = 11;
constexpr double referenceSeconds = 40.75;

bool below(Extended a, Extended b) { return E::compare(a, b) == Comparison::less; }

}  // namespace

// Labels sit 11 positions apart. Longer numbers start one earlier: base 10 with k = 1 puts "11" at
// position 10. The last label is aligned to the line's end so that it cannot lengthen the line.
std::string bandLabelLine(int base) {
  std::string line(labelLineLength, ' ');
  for (int k = 0; k <= bandWidth; ++k) {
    const std::string number = std::to_string(base + k);
    const int length = static_cast<int>(number.size());
    int start = tickSpacing * k;
    if (k == bandWidth) {
      start = labelLineLength - length;
    } else if (k > 0 && length > 1) {
      start -= 1;
    }
    line.replace(static_cast<std::size_t>(start), number.size(), number);
  }
  return line;
}

// The upper end belongs to the band, but the lower end only to band 0, so a factor on a shared
// boundary counts in the lower band.
bool factorInBand(double factor, int band) {
  const Extended f = E::loadDouble(factor);
  const Extended low = E::loadInteger(static_cast<std::int16_t>(bandBase(band)));
  const Extended high = E::loadInteger(static_cast<std::int16_t>(bandBase(band) + bandWidth));
  const bool aboveLow = band == 0 ? !below(f, low) : below(low, f);
  return aboveLow && !below(high, f);
}

// Cuts to hundredths without rounding up: 7 seconds gives 5.8214, then 582, then 5.82. `elapsed`
// must not be zero; runBenchmark tests for that first.
double speedFactor(float elapsed) {
  const Extended hundred = E::loadInteger(100);
  const Extended ratio = E::divide(E::loadDouble(referenceSeconds), E::loadSingle(elapsed));
  return E::storeDouble(E::divide(E::floorOf(E::multiply(ratio, hundred)), hundred));
}

// A distance of 3 from the base gives 3 * 67 / 6 = 33.5, floored to 33; results above
// markerOffsetLimit are held at it.
float markerOffset(double factor, float base) {
  const Extended distance = E::subtract(E::loadDouble(factor), E::loadSingle(base));
  const Extended scaled = E::divide(E::multiply(distance, E::loadDouble(67.0)), E::loadDouble(6.0));
  const float offset = E::storeSingle(E::floorOf(scaled));
  const Extended limit = E::loadInteger(markerOffsetLimit);
  return below(limit, E::loadSingle(offset)) ? E::storeSingle(limit) : offset;
}

}  // namespace calcmeter
