#pragma once
// Catching run-time errors, for the developer tools and the tests. The program itself never
// catches one: with no landing in place, raiseError ends the program.
#include <setjmp.h>

#include <cstdint>
#include <optional>

#include "runtime/error_codes.hpp"

namespace calcmeter {

struct CaughtError {
  ErrorCode code;
  std::uintptr_t codeAddress;
};

// Where a raised error jumps to instead of ending the program. A jump rather than an exception,
// because the floating-point unit's traps raise errors from a signal handler.
struct ErrorLanding {
  sigjmp_buf jump;
  CaughtError caught;
  ErrorLanding* outer;
};

ErrorLanding* activeErrorLanding();

// The top-level loop's escape from a fault handler (see raiseErrorFromFault), and the error
// that took it.
void setFaultEscape(sigjmp_buf* escape);
const CaughtError& escapedFault();
void setActiveErrorLanding(ErrorLanding* landing);

// Runs body; returns the error it raised, if any. The body is abandoned at the point of the
// error, as the program's statement would be: nothing it holds may need a destructor.
template <class Body>
std::optional<CaughtError> catchRunTimeErrors(Body&& body) {
  ErrorLanding landing{};
  landing.outer = activeErrorLanding();
  setActiveErrorLanding(&landing);
  if (sigsetjmp(landing.jump, 1) != 0) {
    setActiveErrorLanding(landing.outer);
    return landing.caught;
  }
  body();
  setActiveErrorLanding(landing.outer);
  return std::nullopt;
}

}  // namespace calcmeter
