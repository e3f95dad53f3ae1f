/*
 * Turns a failed acquisition's errno value into one line and ends through the shutdown with code
 * 1.
 */
#include "runtime/start_failure.hpp"

#include <cerrno>
#include <cstring>
#include <string>

#include "runtime/shutdown.hpp"

namespace calcmeter {

void endForLackOf(const char* what, int error) {
  static std::string line;
  // ENOMEM, for example, puts "(Cannot allocate memory)" at the end.
  line = std::string("calcmeter: cannot start without ") + what + " (" + std::strerror(error) + ")\n";
  runShutdownWithNote(1, line);
}

}  // namespace calcmeter
