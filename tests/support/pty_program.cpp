/*
 * Runs a program or a function on the terminal end of a pseudo-terminal and plays the terminal
 * window on the other end. Both constructors hand start() the code for the child; after that
 * nothing moves unless the test calls in, since there is no reader thread. waitUntil, pump and
 * finish loop over readOnce, which collects the bytes, feeds them to the virtual terminal and
 * types its replies back as input, at once or when their delay has passed. The wait status is
 * collected once, by running, finish or the destructor, and ended_ records it for the first two.
 */
#include "support/pty_program.hpp"
#include "support/program_launch.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <utility>

namespace calcmeter::testing {
namespace {

bool defines(const std::vector<std::string>& entries, const std::string& name) {
  for (const auto& entry : entries) {
    // The "=" belongs to the match: "HOME=/x" defines HOME, while "HOMEDIR=/x" does not.
    if (entry.rfind(name + "=", 0) == 0) return true;
  }
  return false;
}

// The test's own PATH, HOME and sanitizer options, unless the extra entries set them, and a
// locale that matches the emulator: UTF-8, unless the test names another.
std::vector<std::string> childEnvironment(const std::vector<std::string>& extra, bool utf8) {
  std::vector<std::string> environment{"TERM=xterm-256color"};
  if (!defines(extra, "LC_ALL")) environment.push_back(utf8 ? "LC_ALL=C.UTF-8" : "LC_ALL=C");
  for (const char* name : {"PATH", "HOME", "ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && !defines(extra, name)) environment.push_back(std::string(name) + "=" + value);
  }
  for (const auto& entry : extra) environment.push_back(entry);
  return environment;
}

}  // namespace

// terminal_ is declared before options_, so it reads rows and columns before the options are moved
// from; swapping the two members would break that.
PtyProgram::PtyProgram(const std::string& path, const std::vector<std::string>& arguments, PtyOptions options)
    : terminal_(options.rows, options.columns, options.utf8), options_(std::move(options)) {
  // Everything the child needs is made before the fork: it only takes pointers after it.
  std::vector<std::string> environment = childEnvironment(options_.environment, options_.utf8);
  const std::vector<std::string> words = launchWords(path, arguments);
  std::vector<char*> argv;
  for (const auto& w : words) argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  start([&] {
    // Only the three standard descriptors, as a shell starts a program: a descriptor limit
    // then means what it says.
    close_range(STDERR_FILENO + 1, ~0U, 0);
    // argv and envp point into words and environment, which live until start() has forked; the
    // child works on its own copy of them.
    execvpe(words.front().c_str(), argv.data(), envp.data());  // the emulator by name, from PATH
    _exit(127);
  });
}

PtyProgram::PtyProgram(const std::function<void()>& body, PtyOptions options)
    : terminal_(options.rows, options.columns, options.utf8), options_(std::move(options)) {
  start([&] {
    body();
    _exit(0);
  });
}

void PtyProgram::start(const std::function<void()>& inChild) {
  winsize size{static_cast<unsigned short>(options_.rows), static_cast<unsigned short>(options_.columns), 0, 0};
  if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty");
  char name[128];  // ttyname_r: programs may start on several threads at once
  if (ttyname_r(slave_, name, sizeof name) != 0) throw std::runtime_error("ttyname_r");
  slaveName_ = name;
  // Needs slaveName_ set, and has to run before the fork, while the program cannot yet have
  // changed the terminal.
  settingsAtStart_ = settings();
  int pipeEnds[2] = {-1, -1};
  if (options_.outputToPipe && pipe(pipeEnds) != 0) throw std::runtime_error("pipe");
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork");
  if (pid_ == 0) {
    // Taking a controlling terminal requires a session leader that has none, so setsid comes
    // before TIOCSCTTY.
    setsid();
    ioctl(slave_, TIOCSCTTY, 0);
    dup2(slave_, STDIN_FILENO);
    dup2(options_.outputToPipe ? pipeEnds[1] : slave_, STDOUT_FILENO);
    dup2(slave_, STDERR_FILENO);
    // A signal mask survives both fork and exec: whatever the forking test thread blocks would
    // stay blocked in the program.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // Set after the dup2 calls and just before the program's own code, so the limits do not hinder
    // this preparation. Soft and hard limit are equal, so an unprivileged program cannot raise
    // them again.
    if (options_.descriptorLimit != 0) {
      const rlimit limit{options_.descriptorLimit, options_.descriptorLimit};
      setrlimit(RLIMIT_NOFILE, &limit);
    }
    if (options_.addressSpaceLimit != 0) {
      const rlimit limit{options_.addressSpaceLimit, options_.addressSpaceLimit};
      setrlimit(RLIMIT_AS, &limit);
    }
    inChild();
    _exit(127);
  }
  if (options_.outputToPipe) {
    // With the parent's copy of the write end open, the pipe would never report its end to
    // readOnce.
    close(pipeEnds[1]);
    outputPipe_ = pipeEnds[0];
  }
}

PtyProgram::~PtyProgram() {
  // A child already waited for is left alone, as its process number may belong to another process
  // by now.
  if (!ended_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  for (int fd : {master_, slave_, outputPipe_}) {
    if (fd >= 0) close(fd);
  }
}

std::string PtyProgram::settings() const {
  const std::string command = "stty -g < " + slaveName_;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return {};
  std::string text;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) text += buffer;
  pclose(pipe);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

void PtyProgram::applySettings(const std::string& sttyArguments) const {
  const std::string command = "stty " + sttyArguments + " < " + slaveName_;
  [[maybe_unused]] const int status = std::system(command.c_str());
}

void PtyProgram::type(std::string_view keys) {
  [[maybe_unused]] const ssize_t written = write(master_, keys.data(), keys.size());
}

void PtyProgram::pressFunctionKey(int number, int modifiers) {
  // The terminal encodes the key into the same buffer as its query replies; the bytes are typed
  // directly, so neither replyDelay nor answerQueries affects a key press.
  terminal_.pressFunctionKey(number, modifiers);
  type(terminal_.takeReplies());
}

void PtyProgram::pressCharacter(char32_t character, int modifiers) {
  terminal_.pressCharacter(character, modifiers);
  type(terminal_.takeReplies());
}

bool PtyProgram::readOnce(int timeoutMs) {
  if (outputHeld_) {
    // Polling no descriptors is a plain sleep: callers keep their pace while the output stays
    // unread. Held replies are not sent meanwhile either.
    poll(nullptr, 0, timeoutMs);
    return false;
  }
  pollfd watched[2] = {{master_, POLLIN, 0}, {outputPipe_, POLLIN, 0}};
  const nfds_t count = outputPipe_ >= 0 ? 2 : 1;
  // While replies are held, the wait is cut to 5 ms so that one falling due goes out promptly even
  // if the program is silent.
  const int ready = poll(watched, count, heldReplies_.empty() ? timeoutMs : std::min(timeoutMs, 5));
  if (ready <= 0) {
    sendDueReplies();
    return false;
  }
  char buffer[8192];
  bool got = false;
  if (watched[0].revents & POLLIN) {
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n > 0) {
      written_.append(buffer, static_cast<std::size_t>(n));
      answer(std::string_view(buffer, static_cast<std::size_t>(n)));
      got = true;
    }
  }
  sendDueReplies();
  // When the writers have closed and the pipe is empty, poll may report POLLHUP without POLLIN;
  // the read then returns 0 and the pipe is dropped from later polls.
  if (count == 2 && (watched[1].revents & (POLLIN | POLLHUP))) {
    const ssize_t n = read(outputPipe_, buffer, sizeof buffer);
    if (n > 0) {
      output_.append(buffer, static_cast<std::size_t>(n));
      got = true;
    } else if (n == 0) {
      close(outputPipe_);
      outputPipe_ = -1;
    }
  }
  return got;
}

void PtyProgram::answer(std::string_view output) {
  std::string replies;
  // libvterm does not know the keyboard protocol; this terminal answers its query as one that
  // has it would, with the flags in force (none).
  if (options_.keyboardProtocol && output.find("\x1b[?u") != std::string_view::npos) replies += "\x1b[?0u";
  // The replies are taken even when answerQueries is off, and then discarded, rather than left for
  // the next key press to pick up.
  terminal_.feed(output);
  replies += terminal_.takeReplies();
  if (replies.empty() || !options_.answerQueries) return;
  if (options_.replyDelay.count() == 0) {
    type(replies);
  } else {
    heldReplies_.emplace_back(std::chrono::steady_clock::now() + options_.replyDelay, replies);
  }
}

void PtyProgram::sendDueReplies() {
  const auto now = std::chrono::steady_clock::now();
  // Every reply gets the same delay on a steady clock, so the list is in order of due time and
  // checking the front is enough.
  while (!heldReplies_.empty() && heldReplies_.front().first <= now) {
    type(heldReplies_.front().second);
    heldReplies_.erase(heldReplies_.begin());
  }
}

std::string PtyProgram::takeInputLeft() const {
  // In the canonical mode a program's end puts back, bytes without a line end do not count as
  // readable: they are read in raw mode, without waiting, then the settings go back.
  termios original{};
  if (tcgetattr(slave_, &original) != 0) return "(no settings)";
  termios raw = original;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  // VMIN and VTIME of 0 make read return 0 at once when nothing is left, which ends the loop
  // below.
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  // TCSANOW keeps the waiting input; TCSAFLUSH would throw away the very bytes to be read.
  tcsetattr(slave_, TCSANOW, &raw);
  std::string left;
  char buffer[256];
  for (ssize_t n; (n = read(slave_, buffer, sizeof buffer)) > 0;) left.append(buffer, static_cast<std::size_t>(n));
  tcsetattr(slave_, TCSANOW, &original);
  return left;
}

bool PtyProgram::waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // The condition is tested before the time, so one that already holds succeeds even with a limit
  // of 0. Waits are sliced to 50 ms at most, so a condition that does not depend on output is
  // rechecked too: 120 ms of silence is waited as about 50, 50 and 20.
  while (!condition()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    readOnce(static_cast<int>(std::min<long>(left.count(), 50)));
  }
  return true;
}

bool PtyProgram::waitForText(std::string_view text, std::chrono::milliseconds limit) {
  // Searches from the first byte written, so text from an earlier screen matches immediately;
  // output sent to the pipe is not searched.
  return waitUntil([&] { return written_.find(text) != std::string::npos; }, limit);
}

void PtyProgram::pump(std::chrono::milliseconds limit) {
  waitUntil([] { return false; }, limit);
}

void PtyProgram::resize(int rows, int columns) {
  // The virtual terminal changes size first, so what the program redraws on the signal lands on a
  // screen of the new size.
  terminal_.resize(rows, columns);
  winsize size{static_cast<unsigned short>(rows), static_cast<unsigned short>(columns), 0, 0};
  ioctl(master_, TIOCSWINSZ, &size);  // the kernel sends SIGWINCH to the program
}

void PtyProgram::sendSignal(int sig) { kill(pid_, sig); }

bool PtyProgram::running() {
  if (ended_) return false;
  // A successful waitpid reaps the child and stores its status for finish; ended_ then prevents a
  // second wait on the same number.
  if (waitpid(pid_, &status_, WNOHANG) == pid_) ended_ = true;
  return !ended_;
}

PtyResult PtyProgram::finish(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (running() && std::chrono::steady_clock::now() < deadline) readOnce(20);
  PtyResult result;
  // Past the limit the program is killed, so the result shows signal SIGKILL and exitCode keeps
  // its -1. Reading goes on during the wait above because a program blocked on a full terminal
  // buffer could not end.
  if (!ended_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, &status_, 0);
    ended_ = true;
  }
  // What the program wrote just before it ended is still in the terminal, and the terminal
  // still sends the replies it holds.
  while (!outputHeld_ && (readOnce(50) || !heldReplies_.empty())) {
  }
  if (WIFEXITED(status_)) result.exitCode = WEXITSTATUS(status_);
  if (WIFSIGNALED(status_)) result.signal = WTERMSIG(status_);
  // Empty unless outputToPipe was set; what went to the terminal is in written().
  result.output = output_;
  return result;
}

}  // namespace calcmeter::testing
