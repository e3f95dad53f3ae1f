#include "runtime/program_end.hpp"

#include <unistd.h>

#include "runtime/application_code.hpp"
#include "runtime/error_landing.hpp"
#include "runtime/error_report.hpp"
#include "runtime/raw_output.hpp"
#include "runtime/shutdown.hpp"

namespace calcmeter {
namespace {
ErrorLanding* landing = nullptr;
constexpr int errorExitCode = 255;
CaughtError faultError{};
}  // namespace

ErrorLanding* activeErrorLanding() { return landing; }
void setActiveErrorLanding(ErrorLanding* next) { landing = next; }

const CaughtError& trappedError() { return faultError; }

void raiseErrorFromFault(ErrorCode code, std::uintptr_t codeAddress) {
  // No exception may leave a signal handler: the error jumps to the landing around the fault.
  if (landing != nullptr) {
    faultError = {code, codeAddress};
    siglongjmp(landing->trapJump, 1);
  }
  raiseErrorAt(code, codeAddress);
}

void raiseErrorAt(ErrorCode code, std::uintptr_t codeAddress) {
  if (landing != nullptr) throw LandedError{{code, codeAddress}};
  // An error from inside the shutdown itself cannot be reported again.
  if (shutdownStarted()) _exit(errorExitCode);
  writeToStandardOutput(errorReport(code, codeAddress));
  runShutdown(errorExitCode, true);
}

// The report points at the application's call of the service that raised the error, however
// deep in the run time the raise was (a failure a service's thread found, raised at the next
// statement boundary, included). Outside the application's calls it points at the call of
// raiseError itself: not inlined, so that the return address is that call's. The call never
// returns, so it is often its function's last instruction and the return address the first byte
// of the next function: one byte back lies inside the call itself.
__attribute__((noinline)) void raiseError(ErrorCode code) {
  raiseErrorAt(code, applicationCallSite(reinterpret_cast<std::uintptr_t>(__builtin_return_address(0)) - 1));
}

void endProgram() { runShutdown(0, false); }

void endWithLowLevelReport(ErrorCode code) {
  writeToStandardOutput(lowLevelReport(code));
  runShutdown(errorExitCode, false);
}

}  // namespace calcmeter
