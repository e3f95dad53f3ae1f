// kernel-passes: the kernel's 199 steps on the emulation path over the x87 unit, from single
// passes that alternate between the two paths, so that both meet the same moments of the machine.
//   taskset -c CPU kernel-passes [passes]
// `passes` passes on each path (default 2000), one on each in turn; printed are the ratio of the
// fastest passes and the ratio of the 10th percentiles. Where the machine is shared, its
// neighbours slow the emulation's integer work far more than the unit's, and whole benchmark runs
// a second apart meet different neighbours; the fastest alternating passes see it at its calmest.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/kernel_chains.hpp"
#include "float/engine.hpp"
#include "float/soft_operations.hpp"
#include "float/soft_path.hpp"
#include "float/soft_state.hpp"
#include "float/x87_path.hpp"

namespace {

using namespace calcmeter;

// One pass of the kernel's steps, in nanoseconds.
template <class Path>
double pass() {
  const auto start = std::chrono::steady_clock::now();
  for (std::int16_t k = 2; k <= 200; ++k) {
    const KernelValues values = kernelStep<Path>(k);
    asm volatile("" : : "r"(&values) : "memory");
  }
  return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
#ifdef CALCMETER_HAS_X87
  const int passes = argc > 1 ? std::atoi(argv[1]) : 2000;
  if (passes < 10) {
    std::fprintf(stderr, "kernel-passes: at least 10 passes\n");
    return 2;
  }
  prepareEnginePath(EnginePath::coprocessor);
  resetEngine();
  softReset();
  softPrepareSteps();
  std::vector<double> unit, emulation;
  for (int i = 0; i < passes; ++i) {
    unit.push_back(pass<X87Path>());
    emulation.push_back(pass<SoftPath>());
  }
  std::sort(unit.begin(), unit.end());
  std::sort(emulation.begin(), emulation.end());
  const auto tenth = static_cast<std::size_t>(passes / 10);
  std::printf("kernel, emulation over the unit: %.3f (fastest passes %.1f and %.1f us), 10th percentiles %.3f\n",
              emulation[0] / unit[0], emulation[0] / 1000, unit[0] / 1000, emulation[tenth] / unit[tenth]);
  return 0;
#else
  (void)argc;
  (void)argv;
  std::fprintf(stderr, "kernel-passes: this build has no x87 path\n");
  return 2;
#endif
}
