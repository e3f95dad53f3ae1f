/*
 * Collects sound frames in memory in place of playing them. The output and the test share one
 * Recording through a shared pointer, so the samples outlive the output, and its lock lets one
 * thread write while another copies.
 */
#pragma once
// A sample output that keeps what it is given, with the time the first loud sample arrived.
#include <time.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

#include "clock/sound_output.hpp"

namespace calcmeter::testing {

struct Recording {
  std::mutex lock;
  std::vector<std::int16_t> samples;
  std::int64_t firstLoudNs = -1;  // CLOCK_MONOTONIC

  // Returns a copy taken under the lock, so the caller can analyse it while frames still arrive.
  std::vector<std::int16_t> copy() {
    std::lock_guard<std::mutex> hold(lock);
    return samples;
  }
};

inline std::int64_t monotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1'000'000'000LL + now.tv_nsec;
}

class RecordingOutput final : public SoundOutput {
 public:
  explicit RecordingOutput(std::shared_ptr<Recording> into) : into_(std::move(into)) {}
  SoundOutputKind kind() const override { return SoundOutputKind::recording; }
  bool write(const std::int16_t* frames, std::size_t count) override {
    std::lock_guard<std::mutex> hold(into_->lock);
    if (into_->firstLoudNs < 0) {
      for (std::size_t i = 0; i < count; ++i) {
        if (std::abs(frames[i]) >= 2000) {
          // Set once, at the time of the write call, not at the loud sample's place within the
          // buffer.
          into_->firstLoudNs = monotonicNs();
          break;
        }
      }
    }
    into_->samples.insert(into_->samples.end(), frames, frames + count);
    return true;
  }

 private:
  std::shared_ptr<Recording> into_;
};

}  // namespace calcmeter::testing
