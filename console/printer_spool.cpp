#include "console/printer_spool.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "console/spooler_failure.hpp"
#include "runtime/deferred_error.hpp"
#include "runtime/error_codes.hpp"
#include "runtime/program_end.hpp"
#include "runtime/shutdown.hpp"
#include "runtime/standard_error.hpp"

extern char** environ;

namespace calcmeter {
namespace {

// A socket rather than a pipe: send() with MSG_NOSIGNAL reports a spooler that has gone away as
// an error instead of killing the program with SIGPIPE.
bool makeChannel(int ends[2]) { return socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) == 0; }

// The spooler's messages ("request id is ...", or why it fails) come back through a pipe, not
// to the terminal, which shows the console. Only its own end is non-blocking: the spooler's
// writes wait as on any pipe, and it has them read as long as it runs.
bool makeMessagePipe(int ends[2]) {
  if (pipe2(ends, O_CLOEXEC) != 0) return false;
  if (fcntl(ends[0], F_SETFL, O_NONBLOCK) == 0) return true;
  close(ends[0]);
  close(ends[1]);
  return false;
}

// The spooler's input is the channel, its output and error the message pipe. It gets an empty
// signal mask, as a program started from a shell, and a process group of its own, so that
// ending it ends whatever it started too. Gives the spooler's pid, or -1 and the errno value of
// the failure in `failure`.
pid_t spawnSpooler(int input, int messages, int& failure) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, messages, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, messages, STDERR_FILENO);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
  char name[] = "lp";
  char* arguments[] = {name, nullptr};
  pid_t pid = -1;
  failure = posix_spawnp(&pid, name, &actions, &attributes, arguments, environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return failure == 0 ? pid : -1;
}

// The spoolers' process groups, for an end that skips the shutdown (a fatal signal): read and
// ended from a signal handler.
std::array<std::atomic<pid_t>, 8> runningSpoolers{};

void noteRunning(pid_t pid) {
  for (auto& slot : runningSpoolers) {
    pid_t none = 0;
    if (slot.compare_exchange_strong(none, pid)) return;
  }
}

void noteEnded(pid_t pid) {
  for (auto& slot : runningSpoolers) {
    pid_t expected = pid;
    slot.compare_exchange_strong(expected, 0);
  }
}

void endSpoolersInEmergency() {
  for (auto& slot : runningSpoolers) {
    if (const pid_t pid = slot.exchange(0); pid > 0) kill(-pid, SIGKILL);
  }
}

}  // namespace

// One job: the characters queued for it, the thread that feeds them to its spooler, and how it
// ended. The spool and the feeding thread share it.
class PrintJob {
 public:
  PrintJob(pid_t spooler, int input, int messages) : spooler_(spooler), input_(input), messagesFd_(messages) {
    noteRunning(spooler);
  }
  // The feeding thread may hold the last share of its job, once the spool has let it go.
  ~PrintJob() {
    if (!feeder_.joinable()) return;
    if (feeder_.get_id() == std::this_thread::get_id()) {
      feeder_.detach();
    } else {
      feeder_.join();
    }
  }

  // False when the thread cannot be had: the job is then ended at once.
  bool startFeeding(const std::shared_ptr<PrintJob>& self) {
    try {
      feeder_ = std::thread([self] { self->feed(); });
      return true;
    } catch (const std::system_error&) {
      ::close(input_);
      endSpooler();
      reap();
      finished_ = true;
      return false;
    }
  }

  // A feeding thread that does not finish even after its spooler was ended is left to itself.
  void abandon() {
    if (feeder_.joinable()) feeder_.detach();
  }

  // False when the job has failed or its spooler lags too far behind, which fails the job.
  bool queue(std::uint8_t code) {
    std::lock_guard guard(mutex_);
    if (failed_) return false;
    if (pending_.size() >= PrinterSpool::maxQueuedBytes) {
      lagged_ = failed_ = true;
      pending_.clear();
      return false;
    }
    pending_.push_back(static_cast<char>(code));
    if (pending_.size() == 1) changed_.notify_one();
    return true;
  }

  void close() {
    std::lock_guard guard(mutex_);
    closing_ = true;
    changed_.notify_one();
  }

  bool finished() {
    std::lock_guard guard(mutex_);
    return finished_;
  }

  // Waits until the job has finished or the deadline has passed; true when it finished.
  bool waitUntil(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock guard(mutex_);
    return changed_.wait_until(guard, deadline, [this] { return finished_; });
  }

  bool printed() {
    std::lock_guard guard(mutex_);
    return finished_ && !failed_;
  }

  // Ends the spooler and whatever it started; its feeding thread then finishes at once.
  void endSpooler() {
    endedByUs_.store(true);
    kill(-spooler_, SIGKILL);
  }

  // For a finished job that was not printed: the line that says why, or nothing when the
  // program ended its spooler itself.
  std::string whyNotPrinted() {
    std::lock_guard guard(mutex_);
    if (endedByUs_.load()) return {};
    if (lagged_) {
      return "calcmeter: lp fell more than " + std::to_string(PrinterSpool::maxQueuedBytes >> 20) +
             " MiB behind the printer echo\n";
    }
    return spoolerFailureNote(endStatus_, messages_.lastLine());
  }

 private:
  void feed();
  bool sendAll(const std::string& bytes);
  bool spoolerGone() const;
  void readMessages();
  int reap();
  void fail();

  const pid_t spooler_;
  const int input_;
  // The spooler's messages: the pipe's end (-1 once closed) and what came through it, both the
  // feeding thread's until the job has finished.
  int messagesFd_;
  SpoolerMessages messages_;
  std::atomic<bool> endedByUs_{false};
  int endStatus_ = 0;
  bool lagged_ = false;
  std::thread feeder_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string pending_;
  bool closing_ = false;
  bool failed_ = false;
  bool finished_ = false;
};

// While the job is open and nothing is queued, the thread looks every so often whether the
// spooler has gone, so that a spooler that ends early is reported without waiting for more echo.
constexpr auto spoolerLook = std::chrono::milliseconds(100);

void PrintJob::feed() {
  std::string sending;
  bool healthy = true;
  while (healthy) {
    {
      std::unique_lock guard(mutex_);
      const bool work = changed_.wait_for(guard, spoolerLook, [this] { return !pending_.empty() || closing_; });
      if (!work) {
        guard.unlock();
        readMessages();
        healthy = !spoolerGone();
        continue;
      }
      if (pending_.empty()) break;  // closing, and everything sent
      sending.swap(pending_);
      pending_.clear();
    }
    healthy = sendAll(sending);
  }
  if (!healthy) {
    std::lock_guard guard(mutex_);
    fail();  // known now; the spooler may take a while yet to end
  }
  // The end of its input makes everything sent one job.
  ::close(input_);
  const int status = reap();
  std::lock_guard guard(mutex_);
  endStatus_ = status;
  if (healthy && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) fail();
  finished_ = true;
  changed_.notify_all();
}

// The spooler's end of the channel is closed: it ended, or it closed its input.
bool PrintJob::spoolerGone() const {
  pollfd channel{input_, POLLIN | POLLRDHUP, 0};
  return poll(&channel, 1, 0) > 0 && (channel.revents & (POLLHUP | POLLRDHUP | POLLERR | POLLIN)) != 0;
}

// While it waits for room in the channel, the thread reads the spooler's messages, so that a
// spooler that says much before it reads never waits for the thread that waits for it.
bool PrintJob::sendAll(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    pollfd ends[2] = {{input_, POLLOUT, 0}, {messagesFd_, POLLIN, 0}};
    if (poll(ends, messagesFd_ >= 0 ? 2 : 1, -1) < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (ends[1].revents != 0) readMessages();
    if (ends[0].revents == 0) continue;
    const ssize_t n = ::send(input_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Takes in what the spooler has said so far, at most a bounded amount per call (a spooler that
// talks without end does not hold the thread), and closes the pipe at its end.
void PrintJob::readMessages() {
  constexpr int roundsPerCall = 16;
  for (int round = 0; messagesFd_ >= 0 && round < roundsPerCall; ++round) {
    std::array<char, 4096> buffer;
    const ssize_t n = ::read(messagesFd_, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return;
    if (n <= 0) {
      ::close(messagesFd_);
      messagesFd_ = -1;
      return;
    }
    messages_.take(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
  }
}

// Waits for the spooler to end, reading its messages meanwhile (it may need the room to end),
// and gives its wait status. What it started may hold the pipe open after it has ended: what
// has come by then is all that is read.
int PrintJob::reap() {
  int status = 0;
  pid_t reaped = 0;
  while (messagesFd_ >= 0 && reaped == 0) {
    pollfd messages{messagesFd_, POLLIN, 0};
    poll(&messages, 1, static_cast<int>(spoolerLook.count()));
    readMessages();
    reaped = waitpid(spooler_, &status, WNOHANG);
    if (reaped < 0 && errno == EINTR) reaped = 0;
  }
  if (reaped > 0) readMessages();
  while (reaped == 0 || (reaped < 0 && errno == EINTR)) reaped = waitpid(spooler_, &status, 0);
  if (messagesFd_ >= 0) ::close(messagesFd_);
  messagesFd_ = -1;
  noteEnded(spooler_);
  // A spooler that cannot be waited for counts as failed.
  return reaped > 0 ? status : (1 << 8);
}

// Under the job's lock.
void PrintJob::fail() {
  failed_ = true;
  pending_.clear();
  raiseAtNextBoundary(error::deviceIoError);
}

PrinterSpool::~PrinterSpool() {
  // Never reached in the program, which ends by _exit; a test's spool must not leave a spooler.
  finishJobs(std::chrono::milliseconds(0));
}

void PrinterSpool::failToStart(int cause) {
  if (startFailure_.empty()) startFailure_ = spoolerStartFailureNote(cause);
  raiseError(error::deviceIoError);
}

void PrinterSpool::start() {
  forgetFinished();
  int ends[2];
  if (!makeChannel(ends)) failToStart(errno);
  int messages[2];
  if (!makeMessagePipe(messages)) {
    const int failure = errno;
    close(ends[0]);
    close(ends[1]);
    failToStart(failure);
  }
  int failure = 0;
  const pid_t pid = spawnSpooler(ends[1], messages[1], failure);
  close(ends[1]);
  close(messages[1]);
  if (pid < 0) {
    close(ends[0]);
    close(messages[0]);
    failToStart(failure);
  }
  joinEmergencyRestore(endSpoolersInEmergency);
  auto job = std::make_shared<PrintJob>(pid, ends[0], messages[0]);
  if (!job->startFeeding(job)) {
    closing_.push_back(job);
    raiseError(error::deviceIoError);
  }
  current_ = std::move(job);
}

void PrinterSpool::send(std::uint8_t code) {
  if (!jobOpen()) start();
  if (current_->queue(code)) return;
  endJob();
  raiseError(error::deviceIoError);
}

void PrinterSpool::endJob() {
  if (!jobOpen()) return;
  current_->close();
  closing_.push_back(std::move(current_));
  current_ = nullptr;
}

void PrinterSpool::forgetFinished() {
  std::erase_if(closing_, [](const std::shared_ptr<PrintJob>& job) { return job->finished(); });
}

bool PrinterSpool::finishJobs(std::chrono::milliseconds limit) {
  endJob();
  const auto deadline = std::chrono::steady_clock::now() + limit;
  bool allPrinted = startFailure_.empty();
  // Each reason once, however many jobs it failed.
  std::string lastNote;
  const auto note = [&lastNote](std::string line) {
    if (line.empty() || line == lastNote) return;
    writeToStandardError(line);
    lastNote = std::move(line);
  };
  note(std::exchange(startFailure_, {}));
  for (const auto& job : closing_) {
    if (!job->waitUntil(deadline)) {
      job->endSpooler();
      // Ended, its spooler is reaped at once; should even that hang, the job is given up.
      if (!job->waitUntil(std::chrono::steady_clock::now() + std::chrono::seconds(1))) job->abandon();
      note("calcmeter: the print job was not printed: the spooler did not take it in time\n");
    } else if (!job->printed()) {
      note(job->whyNotPrinted());
    }
    allPrinted = allPrinted && job->printed();
  }
  closing_.clear();
  return allPrinted;
}

}  // namespace calcmeter
