#include "support/child_process.hpp"
#include "support/program_launch.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace calcmeter::testing {
namespace {

void readAll(int fd, std::string& into) {
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      into.append(buffer, static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return;
    }
  }
}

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
  if (inFd >= 0) fcntl(inFd, F_SETFL, fcntl(inFd, F_GETFL) | O_NONBLOCK);
  pollfd fds[3] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}, {inFd, POLLOUT, 0}};
  int open = 2;
  while (open > 0 || fds[2].fd >= 0) {
    if (poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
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
  signal(SIGPIPE, SIG_IGN);
  return collect(pid, p.out[0], p.err[0], p.in[1], input);
}

PtyChild::PtyChild(const std::function<void()>& body) {
  winsize size{25, 80, 0, 0};
  pid_ = forkpty(&master_, nullptr, nullptr, &size);
  if (pid_ < 0) throw std::runtime_error("forkpty");
  if (pid_ == 0) {
    body();
    _exit(0);
  }
}

PtyChild::~PtyChild() {
  if (!ended_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
}

void PtyChild::type(std::string_view keys) {
  [[maybe_unused]] ssize_t written = write(master_, keys.data(), keys.size());
}

bool PtyChild::waitFor(std::string_view text, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (seen_.find(text) == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd fd{master_, POLLIN, 0};
    if (poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[4096];
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) return seen_.find(text) != std::string::npos;
    seen_.append(buffer, static_cast<std::size_t>(n));
  }
  return true;
}

void PtyChild::drain(std::chrono::milliseconds limit) { waitFor(std::string_view{"\x01\x02never\x03"}, limit); }

bool PtyChild::running() {
  if (ended_) return false;
  if (waitpid(pid_, &status_, WNOHANG) == pid_) ended_ = true;
  return !ended_;
}

ChildResult PtyChild::finish(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (running() && std::chrono::steady_clock::now() < deadline) drain(std::chrono::milliseconds(20));
  if (!ended_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, &status_, 0);
    ended_ = true;
    ChildResult killed;
    killed.signal = SIGKILL;
    killed.output = seen_;
    return killed;
  }
  // What the child wrote just before it ended is still in the terminal.
  int flags = fcntl(master_, F_GETFL);
  fcntl(master_, F_SETFL, flags | O_NONBLOCK);
  readAll(master_, seen_);
  ChildResult result = resultOf(status_);
  result.output = seen_;
  return result;
}

}  // namespace calcmeter::testing
