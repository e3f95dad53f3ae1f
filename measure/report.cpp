/*
 * Divides the emulation's median time by the unit's, with no ratio when the unit was not timed or
 * its median is 0, and writes figures with a given number of decimals.
 */
#include "measure/report.hpp"

#include <cstdio>

namespace calcmeter::measure {

namespace {

std::optional<double> ratioOf(bool unitTimed, const RunStatistics& emulation, const RunStatistics& unit) {
  if (!unitTimed || unit.medianNs <= 0) return std::nullopt;
  return static_cast<double>(emulation.medianNs) / static_cast<double>(unit.medianNs);
}

}  // namespace

std::optional<double> Report::emulationOverUnit() const {
  return ratioOf(timings.unitTimed, timings.emulation.run, timings.unit.run);
}

std::optional<double> Report::computationEmulationOverUnit() const {
  return ratioOf(timings.unitTimed, timings.emulation.computation, timings.unit.computation);
}

std::string fixed(double value, int decimals) {
  // A longer text is cut to 63 characters.
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

}  // namespace calcmeter::measure
