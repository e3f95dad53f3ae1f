// From a key's bytes written to the pseudo-terminal to its handler's start: the keyboard watch
// reads and sorts the key on its thread, the program's loop of statement boundaries finds the
// flag and starts the handler. Each iteration is one F2 press; the time is the manual time.
//   build/perf/keys_latency_bench (median_us is the median over single keys)
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "keys/keyboard_link.hpp"
#include "keys/traps.hpp"
#include "keys/watch.hpp"
#include "tests/support/raw_pty.hpp"

namespace calcmeter {
namespace {

void handler() {}

void BM_KeyToHandlerStart(benchmark::State& state) {
  int master = -1;
  int terminal = -1;
  if (!testing::openRawPty(master, terminal)) {
    state.SkipWithError("openpty");
    return;
  }
  std::atomic<bool> flag{false};
  KeyboardLink link(flag);
  KeyboardWatch watch(link, terminal, -1, {.askForKeyboardProtocol = false});
  auto traps = std::make_unique<KeyTraps>(link);
  constexpr char f2[] = "\x1bOQ";
  std::vector<double> samples;
  samples.reserve(4096);
  for (auto _ : state) {
    // Handler starts never return, so a program has at most 91; a fresh table before that.
    if (traps->openActivations() == KeyTraps::mostActivations) traps = std::make_unique<KeyTraps>(link);
    traps->setHandler(2, handler);
    traps->arm(2);
    const auto start = std::chrono::steady_clock::now();
    if (write(master, f2, sizeof f2 - 1) != sizeof f2 - 1) state.SkipWithError("write");
    bool started = false;
    while (!started) {  // the statement boundaries of a program running flat out
      try {
        if (flag.load(std::memory_order_relaxed)) traps->handleEvents();
      } catch (const Transfer&) {
        started = true;
      }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    samples.push_back(seconds * 1e6);
  }
  std::sort(samples.begin(), samples.end());
  if (!samples.empty()) {
    state.counters["median_us"] = samples[samples.size() / 2];
    state.counters["p99_us"] = samples[samples.size() * 99 / 100];
    state.counters["max_us"] = samples.back();
  }
  watch.stop();
  close(master);
  close(terminal);
}

BENCHMARK(BM_KeyToHandlerStart)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(2000);

}  // namespace
}  // namespace calcmeter
