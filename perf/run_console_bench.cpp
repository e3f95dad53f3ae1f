// The console's share of a benchmark run, inside the process: the kernel's 199 steps with their
// eight positioned writes through the program's console on a drained pseudo-terminal, against
// the kernel alone. Between runs (not timed) the values box is blanked and sent, and the
// program stands still for longer than a frame, as it does in the idle loop before F1:
//   build/perf/run_console_bench --benchmark_repetitions=10
// For the profile of the console operations: perf record -g build/perf/run_console_bench
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "bench/kernel_chains.hpp"
#include "perf/terminal_drain.hpp"
#include "console/console.hpp"
#include "console/print_number.hpp"
#include "float/engine.hpp"
#include "float/x87_path.hpp"

namespace calcmeter {
namespace {

using perf::Drain;

void startOnPseudoTerminal() {
  static const bool started = [] {
    int master = -1, slave = -1;
    winsize size{25, 80, 0, 0};
    openpty(&master, &slave, nullptr, nullptr, &size);
    static Drain drain(master);
    startConsoleOn(slave);
    prepareEnginePath(EnginePath::coprocessor);
    resetEngine();
    return true;
  }();
  (void)started;
}

void blankValues() {
  for (const int row : {5, 6}) {
    locate(row, 15);
    printText(std::string(60, ' '), false);
  }
  flushConsole();
  std::this_thread::sleep_for(std::chrono::milliseconds(6));
}

template <bool withConsole>
void run(benchmark::State& state) {
  startOnPseudoTerminal();
  for (auto _ : state) {
    state.PauseTiming();
    blankValues();
    state.ResumeTiming();
    for (std::int16_t k = 2; k <= 200; ++k) {
      const KernelValues v = kernelStep<X87Path>(k);
      if constexpr (withConsole) {
        const double values[4] = {v.x, v.test2, v.y, v.test4};
        for (int i = 0; i < 4; ++i) {
          const int row = 5 + i % 2;
          const int column = i < 2 ? 15 : 49;
          locate(row, column);
          printNumber(k, true);
          locate(row, column + 5);
          printNumber(values[i], true);
        }
      } else {
        benchmark::DoNotOptimize(v);
      }
    }
    if constexpr (withConsole) flushConsole();
  }
}

void kernelWithConsole(benchmark::State& state) { run<true>(state); }
void kernelAlone(benchmark::State& state) { run<false>(state); }

BENCHMARK(kernelWithConsole)->Unit(benchmark::kMicrosecond)->Iterations(300);
BENCHMARK(kernelAlone)->Unit(benchmark::kMicrosecond)->Iterations(300);

}  // namespace
}  // namespace calcmeter
