#pragma once
// Everything calcmeter-measure found, and its two forms: an aligned table for people, JSON for
// scripts. Both are written from the same report, so their figures are the same.
#include <cstdint>
#include <optional>
#include <string>

#include "measure/path_timing.hpp"
#include "measure/rating.hpp"
#include "measure/unit_check.hpp"

namespace calcmeter::measure {

struct Report {
  std::uint64_t seed = 0;
  Timings timings;
  Rating unitRating;
  Rating emulationRating;
  CheckResult check;

  // The emulation's median time over the unit's: of the whole workload, of the computation alone.
  std::optional<double> emulationOverUnit() const;
  std::optional<double> computationEmulationOverUnit() const;
  bool pathsDiffer() const { return check.verdictTotal().differ != 0; }
  // 0 when the paths agree (or the check had to be skipped), 1 when they differ.
  int exitCode() const { return pathsDiffer() ? 1 : 0; }
};

std::string tableOf(const Report& report);
std::string jsonOf(const Report& report);

// Fixed-point text of a figure with the given decimals ("46.78").
std::string fixed(double value, int decimals);

}  // namespace calcmeter::measure
