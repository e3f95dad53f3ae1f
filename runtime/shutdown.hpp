#pragma once
// The shutdown order. Each service joins it when it starts, naming the step it belongs to, so
// every way out of the program (endProgram, a run-time error, a signal) stops exactly the
// services that were started, each once, in this order.
#include <cstdint>
#include <string_view>

namespace calcmeter {

enum class ShutdownStep : std::uint8_t {
  stopSpeaker,          // the speaker falls silent first
  // (the end prompt comes here, when an error is current)
  stopKeyboardWatch,    // the watch takes the terminal's last replies in, then stops reading
  restoreConsole,       // the terminal gets its settings back, the cursor shows again
  removeKeyboardAndTimers,  // the keyboard watch, the timer and the speaker service
  restoreBreakSetting,  // the terminal's break handling as it was at start-up
  restoreFaultHandlers, // the processor fault handlers the run time installed
  stopEngine,           // the floating-point engine, last
};
inline constexpr int shutdownStepCount = 7;

using StopFunction = void (*)();

// Registers a stop function under its step. Within one step, the later joiner stops first.
void joinShutdown(ShutdownStep step, StopFunction stop);

// Takes a stop function out again, for a service that stops before the program ends.
void leaveShutdown(ShutdownStep step, StopFunction stop);

// Registers a function that gives the terminal back when the program is killed by a fault
// (SIGSEGV, SIGBUS, SIGILL, SIGABRT) or another fatal signal. It runs inside a signal handler:
// async-signal-safe calls only (write, tcsetattr).
void joinEmergencyRestore(StopFunction restore);
void leaveEmergencyRestore(StopFunction restore);
void runEmergencyRestores();

// Runs the stop steps that are registered, in order, with the end prompt between the first two
// when `errorCurrent` is set, then ends the process with `exitCode` (128 + N when termination
// signal N ended the prompt's wait). Runs once: a second call
// (from a signal arriving meanwhile, say) ends the process at once with its own exit code.
// The steps after the prompt have shutdownLimitSeconds: a step that cannot finish is cut short
// by the emergency restores and the end of the process with the same exit code.
[[noreturn]] void runShutdown(int exitCode, bool errorCurrent);
inline constexpr unsigned shutdownLimitSeconds = 4;

// Runs the shutdown like runShutdown, then writes `note` (one line) on standard error, where it
// stays: after the terminal has been given back.
[[noreturn]] void runShutdownWithNote(int exitCode, std::string_view note);

// The handler that cuts an overdue shutdown short (SIGALRM, from the shutdown's own alarm; any
// other SIGALRM takes the fatal-signal path); installed with the run time's other handlers,
// before the program starts.
int installShutdownDeadline();

// True once runShutdown has begun.
bool shutdownStarted();

// For an end that skips the shutdown (a program that reaches no statement boundary): true, and
// no shutdown can begin any more, when none has begun; false when one is under way, which then
// ends the program itself.
bool takeOverFromShutdown();

}  // namespace calcmeter
