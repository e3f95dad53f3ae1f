#pragma once
#include <mutex>

namespace calcmeter {

// While it lives, standard error goes to /dev/null if it is a terminal, so that nothing a sound
// library prints reaches the screen. Standard error that is redirected (a file, a pipe) is left
// as it is. The change is process-wide: the program's own lines on standard error wait for it
// (standardErrorLock).
class QuietStandardError {
 public:
  QuietStandardError();
  ~QuietStandardError();
  QuietStandardError(const QuietStandardError&) = delete;
  QuietStandardError& operator=(const QuietStandardError&) = delete;

 private:
  std::unique_lock<std::mutex> hold_;
  int saved_ = -1;
};

}  // namespace calcmeter
