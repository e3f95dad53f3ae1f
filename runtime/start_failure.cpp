#include "runtime/start_failure.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "runtime/shutdown.hpp"

namespace calcmeter {

void endForLackOf(const char* what, int error) {
  const std::string line = std::string("calcmeter: cannot start without ") + what + " (" + std::strerror(error) + ")\n";
  [[maybe_unused]] const ssize_t ignored = write(STDERR_FILENO, line.data(), line.size());
  runShutdown(1, false);
}

}  // namespace calcmeter
