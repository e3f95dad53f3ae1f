#pragma once
// Timing the workload on both paths: each run timed on its own with the monotonic clock, the
// paths taking turns in rounds, so that a change of the machine's speed while it measures
// (frequency steps, other programs) hits both alike. Besides the whole workload, the computation
// alone (the kernel's 199 steps without formatting), whose ratio is the engines' own: the
// formatting is integer code that takes the same time on both paths.
#include <cstdint>
#include <vector>

#include "measure/options.hpp"
#include "measure/progress.hpp"
#include "measure/unit_setting.hpp"

namespace calcmeter::measure {

// A path's runs, in nanoseconds each, and their figures.
struct RunStatistics {
  int runs = 0;
  std::int64_t medianNs = 0;   // the lower middle run when the count is even
  std::int64_t minimumNs = 0;
  std::int64_t spreadNs = 0;   // between the first and the third quartile
};
RunStatistics statisticsOf(std::vector<std::int64_t> runNanoseconds);

struct PathTimings {
  RunStatistics run;          // the whole workload
  RunStatistics computation;  // the kernel alone
};

struct Timings {
  bool unitTimed = false;  // false on a processor without an x87 unit
  PathTimings unit;
  PathTimings emulation;
};

// The computation alone is timed for half as long as the whole workload.
inline constexpr double computationShare = 0.5;

// The engine's paths must be prepared: the emulation always, the unit when unitPresent.
Timings timePaths(const Options& options, bool unitPresent, const UnitSetting& unit, Progress& progress);

}  // namespace calcmeter::measure
