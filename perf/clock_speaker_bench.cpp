// The speaker service in real time: how closely the service tick keeps its 1.7164 ms period
// over 2 s of sound, and how long a tone call takes to reach the output as its first sample.
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "clock/speaker.hpp"
#include "clock/speaker_service.hpp"
#include "float/engine.hpp"

namespace calcmeter {
namespace {

constexpr double periodUs = 2048 * 1e6 / 1193180;

std::int64_t nowNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1'000'000'000LL + t.tv_nsec;
}

// A sample output that notes when the first loud sample arrives and drops the rest.
class TimingOutput final : public SoundOutput {
 public:
  explicit TimingOutput(std::shared_ptr<std::atomic<std::int64_t>> firstLoud) : firstLoud_(std::move(firstLoud)) {}
  SoundOutputKind kind() const override { return SoundOutputKind::recording; }
  bool write(const std::int16_t* frames, std::size_t count) override {
    if (firstLoud_->load() < 0) {
      for (std::size_t i = 0; i < count; ++i) {
        if (std::abs(frames[i]) >= 2000) {
          firstLoud_->store(nowNs());
          break;
        }
      }
    }
    return true;
  }

 private:
  std::shared_ptr<std::atomic<std::int64_t>> firstLoud_;
};

struct Rig {
  std::shared_ptr<std::atomic<std::int64_t>> firstLoud = std::make_shared<std::atomic<std::int64_t>>(-1);
  std::vector<std::int64_t> tickTimes;
  SpeakerService* service = nullptr;
  Speaker speaker{[this] { service->wake(); }};
  std::unique_ptr<SpeakerService> running;

  Rig() {
    SpeakerServiceOptions options;
    auto first = firstLoud;
    options.openOutput = [first] { return std::make_unique<TimingOutput>(first); };
    options.onTick = [this](std::int64_t at, const SpeakerTick& tick) {
      if (tick.sounding) tickTimes.push_back(at);
    };
    running = std::make_unique<SpeakerService>(speaker.queue(), options);
    service = running.get();
    while (running->outputState() == SpeakerOutputState::opening) std::this_thread::yield();
  }
  void waitIdle() {
    while (speaker.queue().snapshot().running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
};

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

// One tone of 37 clock ticks: 1,221 service ticks, about 2.1 s.
void ServiceTickPeriodError(benchmark::State& state) {
  prepareEnginePath(EnginePath::coprocessor);
  resetEngine();
  std::vector<double> errors;
  for (auto _ : state) {
    Rig rig;
    rig.speaker.tone(1000, 37.0f);
    rig.waitIdle();
    rig.running->stop();
    for (std::size_t k = 1; k < rig.tickTimes.size(); ++k) {
      errors.push_back(std::abs(static_cast<double>(rig.tickTimes[k] - rig.tickTimes[k - 1]) / 1e3 - periodUs));
    }
    // Drift: the whole run against its ideal length.
    const double span = static_cast<double>(rig.tickTimes.back() - rig.tickTimes.front()) / 1e3;
    state.counters["drift_us"] = span - periodUs * static_cast<double>(rig.tickTimes.size() - 1);
    state.counters["ticks"] = static_cast<double>(rig.tickTimes.size());
  }
  state.counters["median_abs_error_us"] = percentile(errors, 0.5);
  state.counters["p99_abs_error_us"] = percentile(errors, 0.99);
  state.counters["max_abs_error_us"] = percentile(errors, 1.0);
  stopEngine();
}
BENCHMARK(ServiceTickPeriodError)->Iterations(1)->Unit(benchmark::kMillisecond);

// From a tone call on an idle service to its first sample handed to the output.
void ToneCallToFirstSample(benchmark::State& state) {
  prepareEnginePath(EnginePath::coprocessor);
  resetEngine();
  Rig rig;
  std::vector<double> latencies;
  for (auto _ : state) {
    rig.firstLoud->store(-1);
    const std::int64_t called = nowNs();
    rig.speaker.tone(1800, 1.0f);
    while (rig.firstLoud->load() < 0) std::this_thread::yield();
    const double seconds = static_cast<double>(rig.firstLoud->load() - called) / 1e9;
    latencies.push_back(seconds * 1e6);
    state.SetIterationTime(seconds);
    rig.waitIdle();
    // Past the linger ticks, so the next call finds the service asleep.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
  }
  state.counters["median_us"] = percentile(latencies, 0.5);
  state.counters["max_us"] = percentile(latencies, 1.0);
  rig.running->stop();
  stopEngine();
}
BENCHMARK(ToneCallToFirstSample)->Iterations(20)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace calcmeter
