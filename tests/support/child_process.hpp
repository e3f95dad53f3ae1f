#pragma once
// Running code or the real executable in a child process, as a user's shell would, and reading
// what it wrote and how it ended.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace calcmeter::testing {

struct ChildResult {
  int exitCode = -1;    // -1 when killed by a signal
  int signal = 0;       // the signal that killed it, or 0
  std::string output;   // standard output
  std::string errors;   // standard error
};

// Runs body in a forked child with standard input from /dev/null and standard output and error
// captured. A body that returns ends the child with exit code 0.
ChildResult runInChild(const std::function<void()>& body);

// Runs a program with exactly the given environment ("NAME=value" entries), standard input from
// /dev/null, and its outputs captured.
ChildResult runProgram(const std::string& path, const std::vector<std::string>& arguments,
                       const std::vector<std::string>& environment, std::string_view input = {});

}  // namespace calcmeter::testing
