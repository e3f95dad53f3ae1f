/*
 * Times the kernel loop by the time of day and turns the result into a speed factor and a mark on
 * the rating graph. Control runs straight through runBenchmark: start time, loop, elapsed time,
 * factor, rating. Each step reads what the one before left in `run`, so their order matters. The
 * loop's screen writes lie inside the timed span and count towards the result.
 */
#include "bench/benchmark_run.hpp"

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

// The run's program-wide variables: they keep their last values after the run.
struct RunState {
  float startTime = 0;
  std::int16_t k = 0;
  double x = 0, y = 0;
  float elapsed = 0;
  double speedFactor = 0;
  // Lower end of the band found for the factor, from which the marker's distance is measured.
  float bandBase = 0;
  float markerOffset = 0;
} run;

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
  // A completed loop leaves run.k at 201, since the test comes after the increment.
  for (run.k = 2;; ++run.k) {
    checkEvents();
    if (run.k > 200) break;
    checkEvents();
    run.x = firstChain<Path>(run.k);
    checkEvents();
    // Takes x as already rounded to a double by the first chain, not its extended value.
    run.y = secondChain<Path>(run.k, run.x);
    writeValue(5, 15, run.k);
    writeValue(5, 20, run.x);
    writeValue(6, 15, run.k);
    checkEvents();
    writeValue(6, 20, test2Value<Path>(run.x));
    writeValue(5, 49, run.k);
    writeValue(5, 54, run.y);
    writeValue(6, 49, run.k);
    checkEvents();
    writeValue(6, 54, test4Value<Path>(run.y));
  }
}

bool isZero(float value) { return E::compare(E::loadSingle(value), E::loadInteger(0)) == Comparison::equal; }

Comparison compareFactor(double factor, std::int16_t limit) {
  return E::compare(E::loadDouble(factor), E::loadInteger(limit));
}

void showElapsedTime() {
  checkEvents();
  run.elapsed = E::storeSingle(E::subtract(E::loadSingle(secondsSinceMidnight()), E::loadSingle(run.startTime)));
  checkEvents();
  locate(17, 13);
  checkEvents();
  setColor(15);
  checkEvents();
  printUsing("###.##", run.elapsed, true);
  checkEvents();
  // The six-character mask starts at column 13 and ends at 18, so the unit follows at 19.
  locate(17, 19);
  checkEvents();
  printText(" seconds  ", true);
}

void showSpeedFactor() {
  checkEvents();
  run.speedFactor = speedFactor(run.elapsed);
  checkEvents();
  // `run` outlives the run, so without this a factor in no band would keep the previous run's
  // base.
  run.bandBase = 0;
  checkEvents();
  locate(11, 9);
  checkEvents();
  printText("Faster than the 4.77mhz XT without an 8087 by a factor of", false);
  checkEvents();
  printNumber(run.speedFactor, true);
}

// Row 13 is the line below the ruler, with columns 6 to 74 inside the box. The 65 characters of
// tooFast from column 8 and the 63 of tooSlow from column 9 each leave equal margins.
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

void showRating() {
  // The search does not stop at a match: a later matching band would replace both the label line
  // and the base.
  for (int band = 0; band < bandCount; ++band) {
    checkEvents();
    if (factorInBand(run.speedFactor, band)) {
      checkEvents();
      locate(13, rulerFirstColumn);
      checkEvents();
      printText(bandLabelLine(bandBase(band)), true);
      checkEvents();
      run.bandBase = static_cast<float>(bandBase(band));
    }
  }
  checkEvents();
  // Factors of exactly 1 and exactly 253 pass both tests and still get a marker.
  if (compareFactor(run.speedFactor, 1) == Comparison::less) return showMessage(9, tooSlow);
  checkEvents();
  if (compareFactor(run.speedFactor, 253) == Comparison::greater) return showMessage(8, tooFast);
  checkEvents();
  run.markerOffset = markerOffset(run.speedFactor, run.bandBase);
  checkEvents();
  // The offset is already a whole number and counts from the ruler's first column, so 0 puts the
  // block on that column.
  locate(12, E::roundToInteger(E::add(E::loadSingle(run.markerOffset), E::loadInteger(rulerFirstColumn))));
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
  run.startTime = secondsSinceMidnight();
  // The path is picked once, outside the loop, so the timed steps carry no test for it.
  if (enginePath() == EnginePath::coprocessor) {
#ifdef CALCMETER_HAS_X87
    runKernel<X87Path>();
#endif
  } else {
    runKernel<SoftPath>();
  }
  showElapsedTime();
  checkEvents();
  // A run shorter than one step of the clock measures 0 seconds; no factor can be formed from
  // that, so the graph says the machine is beyond its end instead of dividing by zero.
  if (isZero(run.elapsed)) return showMessage(8, tooFast);
  showSpeedFactor();
  showRating();
}

}  // namespace calcmeter
