// The engine's operations taken and given in the 10-byte form, on the unit and on the emulation
// side by side: the four operations and the square root, the loads from single and double, the
// stores to them, and the 10-byte load and store alone; throughput and latency, in seven regimes
// (perf/packed_loops.hpp says how each is built). The ratio emulation / unit is the figure of
// interest:
//   CALCMETER_BENCH=soft_packed_bench tools/path-ratios.sh 9 . build
#include "perf/packed_benchmarks.hpp"
#include "perf/packed_paths.hpp"

namespace calcmeter::packed {
namespace {

const bool registered = [] {
#ifdef CALCMETER_HAS_X87
  registerPackedBenchmarks<UnitInMemory, SoftInMemory>();
#else
  registerPackedBenchmarks<SoftInMemory>();
#endif
  return true;
}();

}  // namespace
}  // namespace calcmeter::packed
