#include "runtime/top_level.hpp"

#include <setjmp.h>

#include "runtime/error_landing.hpp"
#include "runtime/program_end.hpp"
#include "runtime/termination.hpp"

namespace calcmeter {

void enter(Routine next) { throw Transfer{next}; }

void runTopLevel(Routine first) {
  // A trapped instruction leaves its signal handler by jumping here; the error is then raised
  // in the program's normal flow, as if by the statement that caused it.
  static sigjmp_buf faultEscape;
  if (sigsetjmp(faultEscape, 1) != 0) {
    const CaughtError fault = escapedFault();
    raiseErrorAt(fault.code, fault.codeAddress);
  }
  setFaultEscape(&faultEscape);
  Routine next = first;
  for (;;) {
    endIfTerminationRequested();
    try {
      next();
      endProgram();
    } catch (const Transfer& transfer) {
      next = transfer.next;
    }
  }
}

}  // namespace calcmeter
