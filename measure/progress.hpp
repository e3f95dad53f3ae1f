#pragma once
// The progress line on standard error, shown only when standard error is a terminal: one line,
// rewritten in place at most ten times a second, and wiped at the end.
#include <chrono>
#include <string>

namespace calcmeter::measure {

class Progress {
 public:
  Progress();
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  void show(const std::string& line);
  void clear();

 private:
  bool enabled_;
  bool shown_ = false;
  std::chrono::steady_clock::time_point last_{};
};

}  // namespace calcmeter::measure
