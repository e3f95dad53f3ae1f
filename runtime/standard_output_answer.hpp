#pragma once
// An answer that is the whole point of the run (--help, --version, a measured report) written
// to standard output, and a failure to write it never passed off as success.
#include <string_view>

namespace calcmeter {

// Writes text whole to standard output. When it cannot (a full disk, a closed descriptor, a
// reader that went away while SIGPIPE is ignored), says so on standard error with the reason,
// "program: cannot write to standard output: No space left on device", and returns false.
bool answerOnStandardOutput(std::string_view program, std::string_view text);

}  // namespace calcmeter
