/*
 * Starts a program whose standard output cannot be written to, and returns how it ended together
 * with what it wrote to standard error. The unusable descriptor and the error pipe are made before
 * the fork; the child moves them into place and executes the program, while the parent reads the
 * pipe to its end and then reaps the child. Standard output is not captured, so the result's
 * output is left as constructed.
 */
#include "support/broken_output.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "support/program_launch.hpp"

namespace calcmeter::testing {
namespace {

// The descriptor to stand as standard output, or -1 for none at all.
int brokenOutput(BrokenOutput how) {
  switch (how) {
    case BrokenOutput::fullDevice:
      return open("/dev/full", O_WRONLY | O_CLOEXEC);
    case BrokenOutput::closed:
      return -1;
    case BrokenOutput::pipeWithoutReader: {
      int ends[2];
      if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
      close(ends[0]);  // the reader is gone before anything is written
      return ends[1];
    }
  }
  return -1;
}

}  // namespace

const char* describe(BrokenOutput how) {
  switch (how) {
    case BrokenOutput::fullDevice:
      return "standard output on /dev/full";
    case BrokenOutput::closed:
      return "standard output closed";
    case BrokenOutput::pipeWithoutReader:
      return "standard output a pipe without a reader";
  }
  return "";
}

ChildResult runWithBrokenOutput(const std::string& path, const std::vector<std::string>& arguments, BrokenOutput how) {
  const int output = brokenOutput(how);
  // A result of -1 is what the closed case asks for; in the other cases it means that the open
  // failed.
  if (how != BrokenOutput::closed && output < 0) throw std::runtime_error("broken output");
  int errors[2];
  if (pipe2(errors, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  const std::vector<std::string> words = launchWords(path, arguments);
  std::vector<char*> argv;
  for (const auto& w : words) argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(nullptr);
  char* noEnvironment[] = {nullptr};
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    signal(SIGPIPE, SIG_IGN);  // ignored stays ignored across exec
    const int input = open("/dev/null", O_RDONLY);
    dup2(input, STDIN_FILENO);
    dup2(errors[1], STDERR_FILENO);
    if (output >= 0) {
      // dup2 leaves the copy without close-on-exec, so the program keeps descriptor 1 while the
      // original closes at exec.
      dup2(output, STDOUT_FILENO);
    } else {
      close(STDOUT_FILENO);
    }
    execvpe(words.front().c_str(), argv.data(), noEnvironment);
    _exit(127);
  }
  if (output >= 0) close(output);
  // The parent's write end must go, or the read loop below would never see the end of the pipe.
  close(errors[1]);
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = read(errors[0], buffer, sizeof buffer)) != 0) {
    if (n > 0) text.append(buffer, static_cast<std::size_t>(n));
    if (n < 0 && errno != EINTR) break;
  }
  close(errors[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  ChildResult result;
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  result.errors = withoutEmulatorNotes(text);
  return result;
}

}  // namespace calcmeter::testing
