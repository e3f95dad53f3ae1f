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

// The spooler's input is the channel; its messages ("request id is ...") go nowhere, since the
// terminal shows the console. It gets an empty signal mask, as a program started from a shell,
// and a process group of its own, so that ending it ends whatever it started too.
pid_t spawnSpooler(int input) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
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
  const int failure = posix_spawnp(&pid, name, &actions, &attributes, arguments, environ);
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
  PrintJob(pid_t spooler, int input) : spooler_(spooler), input_(input) { noteRunning(spooler); }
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

  // False when the job has failed or its spooler lags too far behind.
  bool queue(std::uint8_t code) {
    std::lock_guard guard(mutex_);
    if (failed_ || pending_.size() >= PrinterSpool::maxQueuedBytes) return false;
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
  void endSpooler() { kill(-spooler_, SIGKILL); }

 private:
  void feed();
  bool sendAll(const std::string& bytes);
  bool spoolerGone() const;
  bool reap();
  void fail();

  const pid_t spooler_;
  const int input_;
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
  const bool spoolerSucceeded = reap();
  std::lock_guard guard(mutex_);
  if (healthy && !spoolerSucceeded) fail();
  finished_ = true;
  changed_.notify_all();
}

// The spooler's end of the channel is closed: it ended, or it closed its input.
bool PrintJob::spoolerGone() const {
  pollfd channel{input_, POLLIN | POLLRDHUP, 0};
  return poll(&channel, 1, 0) > 0 && (channel.revents & (POLLHUP | POLLRDHUP | POLLERR | POLLIN)) != 0;
}

bool PrintJob::sendAll(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::send(input_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Waits for the spooler to end; true when it ended with status 0.
bool PrintJob::reap() {
  int status = 0;
  pid_t reaped;
  while ((reaped = waitpid(spooler_, &status, 0)) < 0 && errno == EINTR) {
  }
  noteEnded(spooler_);
  return reaped > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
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

void PrinterSpool::start() {
  forgetFinished();
  int ends[2];
  if (!makeChannel(ends)) raiseError(error::deviceIoError);
  const pid_t pid = spawnSpooler(ends[1]);
  close(ends[1]);
  if (pid < 0) {
    close(ends[0]);
    raiseError(error::deviceIoError);
  }
  joinEmergencyRestore(endSpoolersInEmergency);
  auto job = std::make_shared<PrintJob>(pid, ends[0]);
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
  bool allPrinted = true;
  for (const auto& job : closing_) {
    if (!job->waitUntil(deadline)) {
      job->endSpooler();
      // Ended, its spooler is reaped at once; should even that hang, the job is given up.
      if (!job->waitUntil(std::chrono::steady_clock::now() + std::chrono::seconds(1))) job->abandon();
      writeToStandardError("calcmeter: the print job was not printed: the spooler did not take it in time\n");
    }
    allPrinted = allPrinted && job->printed();
  }
  closing_.clear();
  return allPrinted;
}

}  // namespace calcmeter
