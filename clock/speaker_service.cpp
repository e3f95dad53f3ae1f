#include "clock/speaker_service.hpp"

#include <cfenv>
#include <ctime>
#include <vector>

#include "clock/sample_ring.hpp"
#include "clock/speaker.hpp"
#include "runtime/start_failure.hpp"

namespace calcmeter {

// What the tick thread and the output thread share. The output thread holds it too, so that an
// output thread left behind at the end never touches freed memory.
struct SpeakerService::Shared {
  SampleRing ring;
  // The wave is rendered while the output may still turn out to take samples, so that the first
  // tones are not lost while a sound server is being reached.
  std::atomic<bool> samplesWanted{true};
  std::atomic<SoundOutput*> toneOutput{nullptr};
  std::atomic<bool> quit{false};
  std::atomic<bool> tickDone{false};
  std::atomic<bool> finished{false};
  std::atomic<SpeakerOutputState> state{SpeakerOutputState::opening};
};

namespace {

constexpr std::int64_t nanosecondsPerSecond = 1'000'000'000;
// Ticks of silence after the queue runs dry before a run ends, so that the sound server plays
// out what it holds (its start threshold is smaller).
constexpr unsigned lingerTicks = 64;
// A run that falls this many ticks behind (the process was stopped, say) restarts its clock.
constexpr std::int64_t lateTicksLimit = 32;
constexpr std::size_t outputChunk = 2048;
// Silence put ahead of each run's sound. A sound server that pulls data in bursts larger than
// its start threshold would otherwise find the stream short at its first burst and skip what
// arrives late: the start of the first tone. Measured with a null sink: 25 ms suffice.
constexpr std::size_t leadInFrames = SquareWave::sampleRate / 20;

std::int64_t monotonicNow() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * nanosecondsPerSecond + now.tv_nsec;
}

void sleepUntil(std::int64_t deadline) {
  const timespec at{static_cast<time_t>(deadline / nanosecondsPerSecond), static_cast<long>(deadline % nanosecondsPerSecond)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) != 0) {
  }
}

SpeakerOutputState stateOf(SoundOutputKind kind) {
  switch (kind) {
    case SoundOutputKind::soundServer: return SpeakerOutputState::soundServer;
    case SoundOutputKind::alsaDevice: return SpeakerOutputState::alsaDevice;
    case SoundOutputKind::consoleTone: return SpeakerOutputState::consoleTone;
    case SoundOutputKind::recording: return SpeakerOutputState::recording;
  }
  return SpeakerOutputState::silence;
}

void pumpSamples(SpeakerService::Shared& shared, SoundOutput& output);
void followTone(SpeakerService::Shared& shared, SoundOutput& output);

// The output thread: opens the output, then feeds it until the service stops.
void runOutput(std::shared_ptr<SpeakerService::Shared> shared, SoundOutputOpener open) {
  // Library code runs here: give it the default floating-point environment, not the engine's.
  std::fesetenv(FE_DFL_ENV);
  {
    std::unique_ptr<SoundOutput> output = open ? open() : nullptr;
    if (!output || !output->takesSamples()) shared->samplesWanted.store(false);
    if (!output || shared->quit.load()) {
      shared->state.store(SpeakerOutputState::silence);
    } else {
      shared->state.store(stateOf(output->kind()));
      if (output->takesSamples()) {
        pumpSamples(*shared, *output);
      } else {
        followTone(*shared, *output);
      }
    }
  }
  shared->finished.store(true);
  shared->finished.notify_all();
}

void pumpSamples(SpeakerService::Shared& shared, SoundOutput& output) {
  // Samples made while the output was opening are played late, unless the ring overflowed
  // meanwhile: then what it holds is stale.
  if (shared.ring.takeOverflow()) shared.ring.discard();
  std::int16_t buffer[outputChunk];
  for (;;) {
    const std::uint32_t seen = shared.ring.signal();
    if (shared.quit.load()) break;
    const std::size_t count = shared.ring.read(buffer, outputChunk);
    if (count == 0) {
      shared.ring.waitForSignal(seen);
      continue;
    }
    if (!output.write(buffer, count)) {
      // The stream broke (the server went away): the service goes on in silence.
      shared.state.store(SpeakerOutputState::silence);
      break;
    }
  }
  shared.samplesWanted.store(false);
}

void followTone(SpeakerService::Shared& shared, SoundOutput& output) {
  shared.toneOutput.store(&output);
  // The tick thread drives the tone; the output stays until that thread has ended.
  for (;;) {
    const std::uint32_t seen = shared.ring.signal();
    if (shared.tickDone.load()) break;
    shared.ring.waitForSignal(seen);
  }
  shared.toneOutput.store(nullptr);
}

}  // namespace

std::int64_t SpeakerService::tickOffsetNs(std::uint64_t tick) {
  // tick x 2048 / 1,193,180 s, split so the product stays within 64 bits.
  constexpr std::uint64_t numerator = 2048 * static_cast<std::uint64_t>(nanosecondsPerSecond);
  const std::uint64_t whole = tick / timerClockHz;
  const std::uint64_t rest = tick % timerClockHz;
  return static_cast<std::int64_t>(whole * numerator + rest * numerator / timerClockHz);
}

SpeakerService::SpeakerService(SpeakerQueue& queue, SpeakerServiceOptions options)
    : queue_(queue), shared_(std::make_shared<Shared>()), onTick_(std::move(options.onTick)) {
  startServiceThread("a thread for the sound output",
                     [shared = shared_, open = std::move(options.openOutput)]() mutable { runOutput(shared, std::move(open)); })
      .detach();
  tickThread_ = startServiceThread("a thread for the speaker's service tick", [this] { tickLoop(); });
}

SpeakerService::~SpeakerService() { stop(); }

void SpeakerService::wake() {
  wakeups_.fetch_add(1, std::memory_order_acq_rel);
  wakeups_.notify_all();
}

SpeakerOutputState SpeakerService::outputState() const { return shared_->state.load(); }

void SpeakerService::stop() {
  if (stopped_) return;
  stopped_ = true;
  quit_.store(true);
  wake();
  tickThread_.join();
  shared_->quit.store(true);
  shared_->ring.wake();
  // A short grace for the output to close; one that hangs is left behind.
  for (int waited = 0; waited < 300 && !shared_->finished.load(); ++waited) {
    const timespec millisecond{0, 1'000'000};
    nanosleep(&millisecond, nullptr);
  }
}

void SpeakerService::tickLoop() {
  std::fesetenv(FE_DFL_ENV);
  for (;;) {
    const std::uint32_t seen = wakeups_.load(std::memory_order_acquire);
    if (quit_.load()) break;
    if (!queue_.snapshot().running()) {
      wakeups_.wait(seen, std::memory_order_acquire);
      continue;
    }
    runTicks();
  }
  if (SoundOutput* tone = shared_->toneOutput.load()) tone->setTone(0);
  shared_->tickDone.store(true);
  shared_->ring.wake();
}

// One run of the service tick: from a tone that found it stopped until the queue has been empty
// for the linger time. Tick k is due one period after tick k - 1, the first one period after the
// start, counted from the run's start so that no error accumulates.
void SpeakerService::runTicks() {
  std::int64_t origin = monotonicNow();
  wave_.restart();
  if (shared_->samplesWanted.load(std::memory_order_relaxed)) {
    const std::vector<std::int16_t> silence(leadInFrames, 0);
    shared_->ring.write(silence.data(), silence.size());
  }
  unsigned quiet = 0;
  SoundOutput* toneInTune = nullptr;  // the tone output that has the current pitch
  for (std::uint64_t k = 0; !quit_.load(); ++k) {
    std::int64_t due = origin + tickOffsetNs(k + 1);
    const std::int64_t now = monotonicNow();
    if (now - due > tickOffsetNs(lateTicksLimit)) {
      origin = now - tickOffsetNs(k + 1);
      due = now;
    }
    sleepUntil(due);
    SoundOutput* tone = shared_->toneOutput.load();
    const SpeakerTick state = queue_.serviceTick();
    if (onTick_) onTick_(monotonicNow(), state);
    if (tone && (state.pitchChanged || tone != toneInTune)) tone->setTone(state.sounding ? state.divisor : 0);
    toneInTune = tone;
    if (shared_->samplesWanted.load(std::memory_order_relaxed)) {
      std::int16_t samples[SquareWave::maxFramesPerTick];
      shared_->ring.write(samples, wave_.renderTick(k, state, samples));
    }
    quiet = state.sounding ? 0 : quiet + 1;
    if (quiet >= lingerTicks && !queue_.snapshot().running()) return;
  }
}

}  // namespace calcmeter
