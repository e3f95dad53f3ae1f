#pragma once
// A path's time per run rated as the program rates a run: the speed factor against the PC XT's
// 40.75 seconds, cut to hundredths, and where it falls on the rating graph's scale.
#include <cstdint>
#include <string>

namespace calcmeter::measure {

inline constexpr double referenceSeconds = 40.75;

struct Rating {
  double speedFactor = 0;
  int bandBase = 0;  // 0 when the factor lies beyond the graph
  std::string place;  // "band 7 to 13", "beyond the graph (>253)", "beyond the graph (<1)"
};

// Computed by the engine on the path in use, as the program does.
Rating rateRun(std::int64_t nanoseconds);

}  // namespace calcmeter::measure
