/*
 * Runs a function or an external program in a forked child with its three standard streams on
 * pipes, and returns the exit code or signal with the captured text. Both entry points make the
 * pipes first, let becomeChild move them into place, close the child's ends in the parent and hand
 * the rest to collect. A write end of an output pipe left open in the parent would keep collect
 * from ever seeing the end of that output.
 */
#include "support/child_process.hpp"
#include "support/program_launch.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace calcmeter::testing {
namespace {

ChildResult resultOf(int status) {
  ChildResult result;
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

// Feeds `input` to the child's standard input while reading both output pipes to their ends,
// then reaps the child. Writing and reading take turns, so a child that answers as it reads
// cannot block on a full output pipe while the input is still being written.
ChildResult collect(pid_t pid, int outFd, int errFd, int inFd = -1, std::string_view input = {}) {
  std::string out, err;
  if (inFd >= 0 && input.empty()) {
    close(inFd);
    inFd = -1;
  }
  // Non-blocking, so that a write takes what fits and returns to the poll: of 100000 bytes, an
  // empty pipe of 65536 takes that many and leaves 34464 for later turns.
  if (inFd >= 0) fcntl(inFd, F_SETFL, fcntl(inFd, F_GETFL) | O_NONBLOCK);
  // poll skips entries with a negative descriptor, so setting fd to -1 retires a stream without
  // moving the others.
  pollfd fds[3] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}, {inFd, POLLOUT, 0}};
  int open = 2;
  while (open > 0 || fds[2].fd >= 0) {
    if (poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // Errors count as well as room: once the child has closed its input, the write fails with
    // EPIPE and the pipe is given up.
    if (fds[2].fd >= 0 && fds[2].revents != 0) {
      const ssize_t n = write(fds[2].fd, input.data(), input.size());
      if (n > 0) input.remove_prefix(static_cast<std::size_t>(n));
      if (input.empty() || (n < 0 && errno != EINTR && errno != EAGAIN)) {
        close(fds[2].fd);
        fds[2].fd = -1;
      }
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        (i == 0 ? out : err).append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  ChildResult result = resultOf(status);
  result.output = std::move(out);
  result.errors = withoutEmulatorNotes(err);
  return result;
}

struct Pipes {
  int out[2];
  int err[2];
  int in[2];
  Pipes() {
    if (pipe(out) != 0 || pipe(err) != 0 || pipe(in) != 0) throw std::runtime_error("pipe");
  }
};

// The originals are closed too, above all p.in[1]: a child holding its own write end would never
// see the end of its input.
void becomeChild(const Pipes& p) {
  dup2(p.in[0], STDIN_FILENO);
  dup2(p.out[1], STDOUT_FILENO);
  dup2(p.err[1], STDERR_FILENO);
  for (int fd : {p.in[0], p.in[1], p.out[0], p.out[1], p.err[0], p.err[1]}) close(fd);
}

}  // namespace

ChildResult runInChild(const std::function<void()>& body) {
  Pipes p;
  const pid_t pid = fork();
  if (pid == 0) {
    becomeChild(p);
    body();
    _exit(0);
  }
  close(p.in[0]);
  close(p.in[1]);
  close(p.out[1]);
  close(p.err[1]);
  return collect(pid, p.out[0], p.err[0]);
}

ChildResult runProgram(const std::string& path, const std::vector<std::string>& arguments,
                       const std::vector<std::string>& environment, std::string_view input) {
  Pipes p;
  const std::vector<std::string> words = launchWords(path, arguments);
  std::vector<char*> argv;
  for (const auto& w : words) argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const auto& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();  // no controlling terminal, as under CI
    becomeChild(p);
    execvpe(words.front().c_str(), argv.data(), envp.data());  // the emulator by name, from PATH
    _exit(127);
  }
  close(p.in[0]);
  close(p.out[1]);
  close(p.err[1]);
  // A child that ends without reading its input would otherwise end this process by SIGPIPE.
  signal(SIGPIPE, SIG_IGN);
  return collect(pid, p.out[0], p.err[0], p.in[1], input);
}

}  // namespace calcmeter::testing
