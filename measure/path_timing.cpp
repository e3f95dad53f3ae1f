#include "measure/path_timing.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <type_traits>

#include "float/soft_path.hpp"
#include "float/x87_path.hpp"
#include "measure/workload.hpp"
#include "runtime/error_landing.hpp"

namespace calcmeter::measure {
namespace {

using Clock = std::chrono::steady_clock;

// The whole workload: every item formatted as printNumber formats it; the lengths are summed
// and kept, so that no formatting can be left out.
struct FormattingSink {
  std::size_t total = 0;
  void counter(std::int16_t k) { total += numberItem(k).size(); }
  void value(std::int16_t, int, double v) { total += numberItem(v).size(); }
};

// The computation alone: the values summed and kept.
struct ValueSink {
  double total = 0;
  void counter(std::int16_t) {}
  void value(std::int16_t, int, double v) { total += v; }
};

volatile std::size_t keptLength = 0;
volatile double keptSum = 0;

template <class Path, class Sink>
std::int64_t timeOneRun() {
  Sink sink;
  const Clock::time_point start = Clock::now();
  runWorkload<Path>(sink);
  const Clock::time_point end = Clock::now();
  if constexpr (std::is_same_v<Sink, FormattingSink>) {
    keptLength = sink.total;
  } else {
    keptSum = sink.total;
  }
  return std::chrono::duration_cast<std::chrono::nanoseconds>(end - start).count();
}

// One series of the measurement: what it times, how many runs it makes, and their times so far.
struct PathPlan {
  std::int64_t (*timeRun)() = nullptr;
  double share = 1;  // of the time asked for
  int runs = 0;
  std::vector<std::int64_t> times;
};

// The quickest of a few runs after a first one that fills the caches.
std::int64_t estimateRun(std::int64_t (*timeRun)()) {
  timeRun();
  std::int64_t best = timeRun();
  for (int i = 0; i < 3; ++i) best = std::min(best, timeRun());
  return std::max<std::int64_t>(best, 1);
}

int runsFor(const Options& options, double share, std::int64_t estimateNs) {
  if (options.runs) return *options.runs;
  const double runs = std::floor(share * options.seconds * 1e9 / static_cast<double>(estimateNs));
  return static_cast<int>(std::clamp(runs, 3.0, static_cast<double>(mostRuns)));
}

// The runs of round r of rounds: an even share of the path's total.
int shareOf(int runs, int r, int rounds) {
  const auto total = static_cast<std::int64_t>(runs);
  return static_cast<int>(total * (r + 1) / rounds - total * r / rounds);
}

void timeShare(PathPlan& plan, int count, const UnitSetting& unit) {
  const auto caught = catchRunTimeErrors([&] {
    for (int i = 0; i < count; ++i) plan.times.push_back(plan.timeRun());
  });
  // The unit stopped on a run-time error: the check reports it; the run is not timed.
  if (caught) resetUnit(unit);
}

std::string percent(const PathPlan& plan) {
  return std::to_string(plan.times.size() * 100 / static_cast<std::size_t>(std::max(plan.runs, 1))) + "%";
}

}  // namespace

RunStatistics statisticsOf(std::vector<std::int64_t> times) {
  RunStatistics s;
  s.runs = static_cast<int>(times.size());
  if (times.empty()) return s;
  std::sort(times.begin(), times.end());
  const std::size_t n = times.size();
  s.medianNs = times[(n - 1) / 2];
  s.minimumNs = times.front();
  s.spreadNs = times[(3 * (n - 1)) / 4] - times[(n - 1) / 4];
  return s;
}

Timings timePaths(const Options& options, bool unitPresent, const UnitSetting& unit, Progress& progress) {
  // The unit's series first (when there is a unit), then the emulation's: the whole workload,
  // then the computation alone.
  std::vector<PathPlan> plans;
#ifdef CALCMETER_HAS_X87
  if (unitPresent) {
    plans.push_back({timeOneRun<X87Path, FormattingSink>, 1, 0, {}});
    plans.push_back({timeOneRun<X87Path, ValueSink>, computationShare, 0, {}});
  }
#else
  (void)unitPresent;
#endif
  plans.push_back({timeOneRun<SoftPath, FormattingSink>, 1, 0, {}});
  plans.push_back({timeOneRun<SoftPath, ValueSink>, computationShare, 0, {}});
  for (PathPlan& plan : plans) {
    plan.runs = runsFor(options, plan.share, estimateRun(plan.timeRun));
    plan.times.reserve(static_cast<std::size_t>(plan.runs));
  }
  // Twenty rounds of turns, fewer when there are fewer runs; the path that goes first alternates.
  const int rounds = std::clamp(std::min_element(plans.begin(), plans.end(), [](const auto& a, const auto& b) {
                                  return a.runs < b.runs;
                                })->runs, 1, 20);
  for (int r = 0; r < rounds; ++r) {
    for (std::size_t i = 0; i < plans.size(); ++i) {
      PathPlan& plan = plans[(i + static_cast<std::size_t>(r)) % plans.size()];
      timeShare(plan, shareOf(plan.runs, r, rounds), unit);
      progress.show("timing: " + (plans.size() == 4 ? "x87 unit " + percent(plans[0]) + ", " : std::string()) +
                    "emulation " + percent(plans[plans.size() - 2]));
    }
  }
  Timings t;
  t.unitTimed = plans.size() == 4;
  const auto pathTimings = [&](std::size_t first) {
    return PathTimings{statisticsOf(std::move(plans[first].times)), statisticsOf(std::move(plans[first + 1].times))};
  };
  if (t.unitTimed) t.unit = pathTimings(0);
  t.emulation = pathTimings(plans.size() - 2);
  return t;
}

}  // namespace calcmeter::measure
