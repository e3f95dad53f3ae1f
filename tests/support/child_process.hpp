#pragma once
// Running code or the real executable in a child process, as a user's shell would, and reading
// what it wrote and how it ended.
#include <chrono>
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

// A child on a pseudo-terminal: its standard input, output and /dev/tty are the terminal.
class PtyChild {
 public:
  explicit PtyChild(const std::function<void()>& body);
  ~PtyChild();
  PtyChild(const PtyChild&) = delete;
  PtyChild& operator=(const PtyChild&) = delete;

  void type(std::string_view keys);
  // Reads the terminal until `text` has appeared in all that was read, or the time is up.
  bool waitFor(std::string_view text, std::chrono::milliseconds limit);
  // Reads whatever comes within the time given.
  void drain(std::chrono::milliseconds limit);
  // True while the child runs.
  bool running();
  // Waits for the child to end; returns its result with everything read from the terminal.
  ChildResult finish(std::chrono::milliseconds limit);
  const std::string& screenText() const { return seen_; }
  int pid() const { return pid_; }

 private:
  int pid_ = -1;
  int master_ = -1;
  std::string seen_;
  bool ended_ = false;
  int status_ = 0;
};

}  // namespace calcmeter::testing
