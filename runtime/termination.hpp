#pragma once

namespace calcmeter {

// Signals from outside the program. SIGTERM, SIGINT, SIGQUIT and SIGHUP ask the program to end:
// the next statement boundary (or a blocking wait, through the wake descriptor) runs the normal
// shutdown without a report and ends with 128 + the signal number; more signals meanwhile change
// nothing. Should the program not get there within a second, the terminal is given back and the
// process ends all the same.
// Every other signal whose default action ends the process (the faults, SIGXCPU, SIGXFSZ, SIGUSR1,
// SIGUSR2, SIGALRM and the other timers, the real-time signals, a SIGFPE that no engine
// instruction raised) gives the terminal back, then takes its default action.
//
// Must be called before any other thread exists: the termination signals are blocked in the
// calling thread, and every thread started later inherits that.
void startSignalHandling();

// The fatal-signal path, from inside a signal handler: gives the terminal back, then ends the
// process by the signal's default action (async-signal-safe).
[[noreturn]] void dieOfSignal(int sig);

// The signal that asked the program to end, or 0.
int pendingTerminationSignal();

// Ends the program through the shutdown when a termination signal is pending; otherwise returns.
void endIfTerminationRequested();

// A descriptor that becomes readable once a termination signal has arrived (-1 before
// startSignalHandling), for waits that block.
int terminationWakeFd();

// Waits until fd is readable (a byte, its end or an error), a termination signal has arrived,
// or timeoutMilliseconds pass (-1: no limit); interruptions are waited through.
enum class WaitOutcome { readable, terminationRequested, timedOut };
WaitOutcome waitReadableOrTermination(int fd, int timeoutMilliseconds = -1);

}  // namespace calcmeter
