#pragma once
// Catching run-time errors, for the developer tools and the tests. The program itself never
// catches one: with no landing in place, raiseError ends the program where it stands.
#include <setjmp.h>

#include <cstdint>
#include <optional>

#include "runtime/error_codes.hpp"

namespace calcmeter {

struct CaughtError {
  ErrorCode code;
  std::uintptr_t codeAddress;
};

// A run-time error on its way to the landing around it. raiseError throws it from the program's
// normal flow, so that every frame it leaves destroys what it holds; only catchRunTimeErrors
// catches it.
struct LandedError {
  CaughtError caught;
};

// Where a raised error goes instead of ending the program. A trap of the floating-point unit
// arrives by a jump to `trapJump` instead (raiseErrorFromFault), because no exception may leave
// the signal handler that takes it; the handler has put the unit back in the run's control
// settings before it jumps. That jump destroys nothing, so a body that computes on the
// coprocessor path holds nothing with a destructor while an operation can trap: the engine's
// own frames never do, and a body keeps its texts and containers outside its engine calls.
struct ErrorLanding {
  sigjmp_buf trapJump;
  ErrorLanding* outer;
};

ErrorLanding* activeErrorLanding();
void setActiveErrorLanding(ErrorLanding* landing);

// The error of the trap that jumped to the landing's trapJump.
const CaughtError& trappedError();

// Makes a landing the active one for as long as it lives, and puts the one around it back
// however its body is left: normally, by an error, or by a routine's transfer.
class ActiveLanding {
 public:
  explicit ActiveLanding(ErrorLanding& landing) : landing_(landing) {
    landing.outer = activeErrorLanding();
    setActiveErrorLanding(&landing);
  }
  ~ActiveLanding() { setActiveErrorLanding(landing_.outer); }
  ActiveLanding(const ActiveLanding&) = delete;
  ActiveLanding& operator=(const ActiveLanding&) = delete;

 private:
  ErrorLanding& landing_;
};

// Runs body; returns the error it raised, if any. The body is abandoned at the point of the
// error, as the program's statement would be, and what its frames hold is destroyed on the way.
template <class Body>
std::optional<CaughtError> catchRunTimeErrors(Body&& body) {
  ErrorLanding landing;
  const ActiveLanding active(landing);
  if (sigsetjmp(landing.trapJump, 1) != 0) return trappedError();
  try {
    body();
  } catch (const LandedError& landed) {
    return landed.caught;
  }
  return std::nullopt;
}

}  // namespace calcmeter
