#pragma once
// A terminal window's side of a pseudo-terminal, for the measurements: a thread reads the
// program's output as fast as it comes and keeps it, with the time its last byte arrived.
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace calcmeter::perf {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Reads a terminal's output as fast as it comes, as a terminal window would.
class Drain {
 public:
  explicit Drain(int fd) : fd_(fd), thread_([this] { run(); }) {}
  ~Drain() {
    stop_ = true;
    thread_.join();
  }
  std::size_t size() {
    std::lock_guard lock(mutex_);
    return text_.size();
  }
  std::string since(std::size_t offset) {
    std::lock_guard lock(mutex_);
    return text_.substr(std::min(offset, text_.size()));
  }
  // Waits until nothing has arrived for `quiet`; returns when the last byte came.
  Clock::time_point waitForQuiet(std::chrono::milliseconds quiet) {
    for (;;) {
      std::this_thread::sleep_for(1ms);
      std::lock_guard lock(mutex_);
      if (Clock::now() - last_ > quiet) return last_;
    }
  }
  // Waits until the byte at `offset` has arrived; returns when the read that brought it ended.
  Clock::time_point arrivalOf(std::size_t offset) {
    const auto deadline = Clock::now() + 20s;
    for (;;) {
      {
        std::lock_guard lock(mutex_);
        for (const auto& [end, time] : arrivals_) {
          if (end > offset) return time;
        }
      }
      if (Clock::now() > deadline) {
        std::fprintf(stderr, "whole-run: no output came\n");
        std::exit(1);
      }
      std::this_thread::sleep_for(100us);
    }
  }
  // Waits until `what` has appeared after `offset`; returns when it was seen.
  // A measurement that waits in vain says so and ends, rather than hanging.
  Clock::time_point waitFor(const std::string& what, std::size_t offset) {
    const auto deadline = Clock::now() + 20s;
    for (;;) {
      {
        std::lock_guard lock(mutex_);
        if (text_.find(what, offset) != std::string::npos) return Clock::now();
      }
      if (Clock::now() > deadline) {
        std::fprintf(stderr, "whole-run: \"%s\" never came\n", what.c_str());
        std::exit(1);
      }
      std::this_thread::sleep_for(100us);
    }
  }

 private:
  void run() {
    char buffer[65536];
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      const ssize_t n = read(fd_, buffer, sizeof buffer);
      if (n <= 0) return;
      std::lock_guard lock(mutex_);
      text_.append(buffer, static_cast<std::size_t>(n));
      last_ = Clock::now();
      arrivals_.emplace_back(text_.size(), last_);
    }
  }
  int fd_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::string text_;
  Clock::time_point last_ = Clock::now();
  std::vector<std::pair<std::size_t, Clock::time_point>> arrivals_;  // the text's size after each read, and when
  std::thread thread_;
};


}  // namespace calcmeter::perf
