// The price of the statement boundary: the benchmark's kernel loop (K = 2 to 200, both chains,
// the two derived values and the eight value writes) with checkEvents before every statement,
// against the same loop without it. Run both in one process, interleaved:
//   build/perf/keys_check_events_bench --benchmark_repetitions=20 --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>

#include "bench/kernel_chains.hpp"
#include "float/engine.hpp"
#include "float/x87_path.hpp"
#include "keys/check_events.hpp"

namespace calcmeter {
namespace {

template <bool withChecks>
inline void boundary() {
  if constexpr (withChecks) checkEvents();
}

// The eight writes of a step (a cursor move and a number for each of the four values) are calls
// into the console; here each is a call that only stores, far cheaper than the real writes, so
// the boundaries' share comes out larger than in the program.
volatile double shownValues[8];
[[gnu::noinline]] void showValue(int slot, double value) { shownValues[slot] = value; }

template <bool withChecks>
void writeValues(const KernelValues& v) {
  const double values[8] = {v.x, v.x, v.test2, v.test2, v.y, v.y, v.test4, v.test4};
  for (int i = 0; i < 8; ++i) {
    boundary<withChecks>();
    showValue(i, values[i]);
  }
}

template <bool withChecks>
void kernelLoop() {
  for (std::int16_t k = 2; k <= 200; ++k) {
    boundary<withChecks>();  // the loop step
    KernelValues v{};
    boundary<withChecks>();
    v.x = firstChain<X87Path>(k);
    boundary<withChecks>();
    v.y = secondChain<X87Path>(k, v.x);
    boundary<withChecks>();
    v.test2 = test2Value<X87Path>(v.x);
    boundary<withChecks>();
    v.test4 = test4Value<X87Path>(v.y);
    writeValues<withChecks>(v);
  }
}

void prepare() {
  static const bool prepared = [] {
    prepareEnginePath(EnginePath::coprocessor);
    resetEngine();
    return true;
  }();
  (void)prepared;
}

void BM_KernelLoopWithoutChecks(benchmark::State& state) {
  prepare();
  for (auto _ : state) kernelLoop<false>();
}
void BM_KernelLoopWithChecks(benchmark::State& state) {
  prepare();
  for (auto _ : state) kernelLoop<true>();
}

BENCHMARK(BM_KernelLoopWithoutChecks)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KernelLoopWithChecks)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace calcmeter
