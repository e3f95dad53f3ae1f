#include "runtime/termination.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <thread>

#include "runtime/event_flag.hpp"
#include "runtime/shutdown.hpp"
#include "runtime/start_failure.hpp"

namespace calcmeter {
namespace {

// How long the program has to reach a statement boundary after a termination signal.
constexpr time_t graceSeconds = 1;

std::atomic<int> pendingSignal{0};
int wakeFd = -1;

sigset_t terminationSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : {SIGTERM, SIGINT, SIGQUIT, SIGHUP}) sigaddset(&set, sig);
  return set;
}

void wakeWaiters() {
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t ignored = write(wakeFd, &one, sizeof one);
}

[[noreturn]] void endAtOnce(int sig) {
  runEmergencyRestores();
  _exit(128 + sig);
}

// The termination watch: a thread that takes the termination signals synchronously, so that no
// real work ever runs inside a signal handler.
void watchTerminationSignals() {
  const sigset_t set = terminationSignals();
  int sig = 0;
  while (sigwait(&set, &sig) != 0 || sig == 0) {
  }
  pendingSignal.store(sig);
  eventPending.store(true, std::memory_order_release);
  wakeWaiters();
  // Wait for the statement boundary to end the program; a program that does not get there in
  // time is ended from here, unless its shutdown is under way by then: that is never cut into
  // (its own deadline covers it), so the terminal is given back once. Further signals (a burst)
  // only wake the waits again.
  const timespec grace{graceSeconds, 0};
  for (;;) {
    const int again = sigtimedwait(&set, nullptr, &grace);
    if (again > 0) {
      wakeWaiters();
    } else if (errno == EAGAIN && takeOverFromShutdown()) {
      endAtOnce(sig);
    }
  }
}

// The signals whose default action ends the process and that ask nothing of the program: the
// faults, the resource limits, the timers and user signals, the real-time signals (from SIGRTMIN:
// the C library keeps the few below it for itself). Each takes the fatal-signal path: the
// terminal given back, then the signal's own default action, so the status names the signal and
// a core is left where its default leaves one. They are not termination requests: SIGTERM,
// SIGINT, SIGQUIT and SIGHUP are how a user, a terminal or a system asks a program to end, while
// these carry no request to this program, and an end through the shutdown would report an
// unexpected signal as an exit code that looks like a chosen end. SIGFPE has the engine's handler
// and SIGALRM the shutdown deadline's; each passes every signal that is not its own on to
// dieOfSignal.
sigset_t endingSignals;

void collectEndingSignals() {
  sigemptyset(&endingSignals);
  for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGABRT, SIGFPE, SIGALRM, SIGXCPU, SIGXFSZ, SIGSYS, SIGTRAP, SIGUSR1,
                  SIGUSR2, SIGPROF, SIGVTALRM, SIGIO, SIGPWR, SIGSTKFLT}) {
    sigaddset(&endingSignals, sig);
  }
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaddset(&endingSignals, sig);
}

void installFatalSignalHandlers() {
  // An own stack, so a stack overflow still reaches the handler.
  static char alternateStack[64 * 1024];
  stack_t stack{};
  stack.ss_sp = alternateStack;
  stack.ss_size = sizeof alternateStack;
  acquired(sigaltstack(&stack, nullptr), "a signal stack");
  collectEndingSignals();
  struct sigaction action {};
  action.sa_handler = dieOfSignal;
  action.sa_flags = SA_ONSTACK;
  // No ending signal interrupts the handler; a fault inside it is then ended by the kernel.
  action.sa_mask = endingSignals;
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sigismember(&endingSignals, sig) != 1 || sig == SIGFPE || sig == SIGALRM) continue;
    // A real-time signal that a tool running the program keeps for itself (a memory checker
    // holds the highest) cannot be had and is left to that tool; every other one must be ours.
    if (sigaction(sig, &action, nullptr) != 0 && sig < SIGRTMIN) endForLackOf("the fatal-signal handlers", errno);
  }
}

}  // namespace

void dieOfSignal(int sig) {
  // The first ending signal gives the terminal back and ends the process. Another one taken on
  // another thread meanwhile waits there, so that it cannot end the process halfway through.
  pthread_sigmask(SIG_BLOCK, &endingSignals, nullptr);
  static std::atomic<bool> dying{false};
  if (dying.exchange(true)) {
    for (;;) pause();
  }
  runEmergencyRestores();
  signal(sig, SIG_DFL);
  // Unblocked, the signal acts at once.
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  raise(sig);
  _exit(128 + sig);  // a signal whose default action is to be ignored
}

void startSignalHandling() {
  if (wakeFd >= 0) return;
  wakeFd = acquired(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK), "a wake-up descriptor for termination requests");
  installFatalSignalHandlers();
  acquired(installShutdownDeadline(), "the shutdown's deadline handler");
  const sigset_t set = terminationSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  startServiceThread("a thread for termination requests", watchTerminationSignals).detach();
}

int pendingTerminationSignal() { return pendingSignal.load(); }

void endIfTerminationRequested() {
  if (const int sig = pendingSignal.load()) runShutdown(128 + sig, false);
}

int terminationWakeFd() { return wakeFd; }

WaitOutcome waitReadableOrTermination(int fd, int timeoutMilliseconds) {
  pollfd watched[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
  const nfds_t count = wakeFd >= 0 ? 2 : 1;
  for (;;) {
    const int ready = poll(watched, count, timeoutMilliseconds);
    if (ready < 0 && errno == EINTR) continue;
    if (count == 2 && watched[1].revents != 0) return WaitOutcome::terminationRequested;
    if (ready == 0) return WaitOutcome::timedOut;
    return WaitOutcome::readable;  // also a failed poll: the caller's read tells
  }
}

}  // namespace calcmeter
