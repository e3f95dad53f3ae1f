#include "app/run_screen.hpp"

#include <cstdint>

#include "bench/kernel_chains.hpp"
#include "bench/rating_scale.hpp"
#include "clock/seconds_since_midnight.hpp"
#include "console/console.hpp"
#include "console/glyphs.hpp"
#include "console/print_number.hpp"
#include "float/float_engine.hpp"
#include "keys/check_events.hpp"

namespace calcmeter {
namespace {

using E = FloatEngine;


void writeValue(int row, int column, std::int16_t k) {
  checkEvents();
  locate(row, column);
  checkEvents();
  printNumber(k, true);
}

void writeValue(int row, int column, double value) {
  checkEvents();
  locate(row, column);
  checkEvents();
  printNumber(value, true);
}

// The measured workload: 199 steps of two chains and eight positioned writes, on the engine path
// chosen for the run, instantiated for each path so that a chain is consecutive instructions.
template <class Path>
void runKernel() {
  for (std::int16_t k = 2;; ++k) {
    checkEvents();
    if (k > 200) break;
    checkEvents();
    const double x = firstChain<Path>(k);
    checkEvents();
    const double y = secondChain<Path>(k, x);
    writeValue(5, 15, k);
    writeValue(5, 20, x);
    writeValue(6, 15, k);
    checkEvents();
    writeValue(6, 20, test2Value<Path>(x));
    writeValue(5, 49, k);
    writeValue(5, 54, y);
    writeValue(6, 49, k);
    checkEvents();
    writeValue(6, 54, test4Value<Path>(y));
  }
}

bool isZero(float value) { return E::compare(E::loadSingle(value), E::loadInteger(0)) == Comparison::equal; }

Comparison compareFactor(double factor, std::int16_t limit) {
  return E::compare(E::loadDouble(factor), E::loadInteger(limit));
}

void showElapsedTime(float elapsed) {
  checkEvents();
  locate(17, 13);
  checkEvents();
  setColor(15);
  checkEvents();
  printUsing("###.##", elapsed, true);
  checkEvents();
  locate(17, 19);
  checkEvents();
  printText(" seconds  ", true);
}

double showSpeedFactor(float elapsed) {
  checkEvents();
  const double factor = speedFactor(elapsed);
  checkEvents();
  locate(11, 9);
  checkEvents();
  printText("Faster than the 4.77mhz XT without an 8087 by a factor of", false);
  checkEvents();
  printNumber(factor, true);
  return factor;
}

void showMessage(int column, std::string_view message) {
  checkEvents();
  locate(13, column);
  checkEvents();
  setColor(14);
  checkEvents();
  printText(message, true);
}

constexpr std::string_view tooFast = "I didn't think a machine could be this fast!  Graph ends at 253!!";
constexpr std::string_view tooSlow = "For some reason, your machine measures slower than a 4.77mhz XT";

void showRating(double factor) {
  // The base of the band the factor falls in; 0 when it falls in none.
  float base = 0;
  for (int band = 0; band < bandCount; ++band) {
    checkEvents();
    if (factorInBand(factor, band)) {
      checkEvents();
      locate(13, rulerFirstColumn);
      checkEvents();
      printText(bandLabelLine(bandBase(band)), true);
      checkEvents();
      base = static_cast<float>(bandBase(band));
    }
  }
  checkEvents();
  if (compareFactor(factor, 1) == Comparison::less) return showMessage(9, tooSlow);
  checkEvents();
  if (compareFactor(factor, 253) == Comparison::greater) return showMessage(8, tooFast);
  checkEvents();
  const float offset = markerOffset(factor, base);
  checkEvents();
  locate(12, E::roundToInteger(E::add(E::loadSingle(offset), E::loadInteger(rulerFirstColumn))));
  checkEvents();
  setColor(31);
  checkEvents();
  printText({&glyph::fullBlock, 1}, true);
  checkEvents();
  setColor(7);
}

}  // namespace

void runBenchmark() {
  checkEvents();
  setColor(11);
  checkEvents();
  const float startTime = secondsSinceMidnight();
  if (enginePath() == EnginePath::coprocessor) {
#ifdef CALCMETER_HAS_X87
    runKernel<X87Path>();
#endif
  } else {
    runKernel<SoftPath>();
  }
  checkEvents();
  const float elapsed = E::storeSingle(E::subtract(E::loadSingle(secondsSinceMidnight()), E::loadSingle(startTime)));
  showRunResults(elapsed);
}

void showRunResults(float elapsed) {
  showElapsedTime(elapsed);
  checkEvents();
  // A run shorter than one step of the clock measures 0 seconds; no factor can be formed from
  // that, so the graph says the machine is beyond its end instead of dividing by zero.
  if (isZero(elapsed)) return showMessage(8, tooFast);
  showRating(showSpeedFactor(elapsed));
}

}  // namespace calcmeter
