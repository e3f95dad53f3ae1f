/*
 * Swaps standard error's descriptor for /dev/null and later back; the lock, a member, is released
 * only after the destructor has restored it.
 */
#include "clock/quiet_standard_error.hpp"

#include <fcntl.h>
#include <unistd.h>

#include "runtime/standard_error.hpp"

namespace calcmeter {

QuietStandardError::QuietStandardError() : hold_(standardErrorLock()) {
  if (!isatty(STDERR_FILENO)) return;
  const int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (nowhere < 0) return;
  // The copy lands on 3 or above, so it cannot occupy a closed standard descriptor.
  saved_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  if (saved_ >= 0 && dup2(nowhere, STDERR_FILENO) < 0) {
    close(saved_);
    saved_ = -1;
  }
  close(nowhere);
}

QuietStandardError::~QuietStandardError() {
  if (saved_ < 0) return;
  dup2(saved_, STDERR_FILENO);
  close(saved_);
}

}  // namespace calcmeter
