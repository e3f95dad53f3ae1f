#pragma once
// The two ways the running program ends: endProgram, and raiseError for a run-time error.
#include <cstdint>

#include "runtime/error_codes.hpp"

namespace calcmeter {

// Raises a run-time error; the report points at the application's statement whose service call
// failed, or, outside the application's calls, just after this call. Every run-time error is
// fatal: the report goes to standard output, the end prompt follows on a terminal, the services
// stop in order and the program ends with exit code 255, where it stands: nothing unwinds.
// Under a landing (a tool's, a test's: error_landing.hpp) the error is thrown to the landing
// instead. Never returns.
[[noreturn]] void raiseError(ErrorCode code);

// The same, with the code address the report is to point at (a trapped instruction, say).
[[noreturn]] void raiseErrorAt(ErrorCode code, std::uintptr_t codeAddress);

// The same, from the handler of a synchronous fault signal (a trapped x87 instruction), which no
// exception may leave: under a landing, a jump to it; without one, the error raised in place. (The
// x87 trap handler has the program raise its error after the handler instead, where it can.)
[[noreturn]] void raiseErrorFromFault(ErrorCode code, std::uintptr_t codeAddress);

// The normal end: the same shutdown without report or prompt, exit code 0.
[[noreturn]] void endProgram();

// A failure of the lowest start-up layer, before anything is shown: the low-level report
// ("run-time error R6002" ...) on standard output, the services started so far stopped, exit
// code 255.
[[noreturn]] void endWithLowLevelReport(ErrorCode code);

}  // namespace calcmeter
