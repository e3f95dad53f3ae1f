#include "runtime/standard_output_answer.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "runtime/standard_error.hpp"
#include "runtime/write_all.hpp"

namespace calcmeter {

bool answerOnStandardOutput(std::string_view program, std::string_view text) {
  errno = 0;
  if (writeAll(STDOUT_FILENO, text)) return true;
  // A write that takes nothing without an error leaves errno at 0.
  const std::string reason = errno != 0 ? std::strerror(errno) : "nothing was taken";
  writeToStandardError(std::string(program) + ": cannot write to standard output: " + reason + "\n");
  return false;
}

}  // namespace calcmeter
