// The benchmark's computation on each engine path: the kernel's 199 steps, without the screen.
// The ratio of the two is what NO87 shows the user.
#include <benchmark/benchmark.h>

#include "bench/kernel_chains.hpp"
#include "float/engine.hpp"
#include "float/soft_path.hpp"
#include "float/x87_path.hpp"

namespace calcmeter {
namespace {

template <class Path>
void kernelOnPath(benchmark::State& state, EnginePath path) {
  prepareEnginePath(path);
  resetEngine();
  for (auto _ : state) {
    for (std::int16_t k = 2; k <= 200; ++k) benchmark::DoNotOptimize(kernelStep<Path>(k));
  }
  stopEngine();
}

void coprocessorPath(benchmark::State& state) { kernelOnPath<X87Path>(state, EnginePath::coprocessor); }
void emulationPath(benchmark::State& state) { kernelOnPath<SoftPath>(state, EnginePath::emulation); }

BENCHMARK(coprocessorPath);
BENCHMARK(emulationPath);

}  // namespace
}  // namespace calcmeter
