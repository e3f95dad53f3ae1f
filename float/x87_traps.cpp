#include "float/x87_traps.hpp"

#include <signal.h>
#include <ucontext.h>
#include <pthread.h>

#include <cstring>

#include "float/engine.hpp"
#include "float/x87_instructions.hpp"
#include "float/x87_status.hpp"
#include "runtime/program_end.hpp"
#include "runtime/shutdown.hpp"
#include "runtime/termination.hpp"

namespace calcmeter {
namespace {

struct sigaction previousAction {};
bool installed = false;

std::uintptr_t faultAddress(const ucontext_t* context) {
#if defined(__x86_64__)
  return static_cast<std::uintptr_t>(context->uc_mcontext.gregs[REG_RIP]);
#elif defined(__i386__)
  return static_cast<std::uintptr_t>(context->uc_mcontext.gregs[REG_EIP]);
#else
  (void)context;
  return 0;
#endif
}

ErrorCode errorForSignal(const siginfo_t* info, [[maybe_unused]] const ucontext_t* context) {
  if (info->si_code == FPE_INTDIV) return error::divisionByZero;
#if defined(__x86_64__)
  if (const auto* fpu = context->uc_mcontext.fpregs) {
    Extended top;
    std::memcpy(&top.significand, fpu->_st[0].significand, sizeof top.significand);
    top.signExponent = fpu->_st[0].exponent;
    if (ErrorCode code = errorForX87Trap(fpu->swd, fpu->cwd, fpu->fop, top)) return code;
  }
#endif
  switch (info->si_code) {
    case FPE_FLTDIV: return error::divisionByZero;
    case FPE_FLTOVF: return error::overflow;
    default: return error::overflow;  // invalid operation, and any fault not told apart
  }
}

// The thread that installed the handler: the program's, the only one that computes with traps
// unmasked, and the one whose landing the error path jumps to. A thread handle rather than a
// thread id, since a forked child (a test's) keeps the handle of the thread that forked.
pthread_t programThread{};

// A trap the processor raised for an instruction, not a SIGFPE sent by kill, tgkill or sigqueue
// (whose codes are zero or negative).
bool raisedByInstruction(const siginfo_t* info) {
  switch (info->si_code) {
    case FPE_INTDIV: case FPE_INTOVF: case FPE_FLTDIV: case FPE_FLTOVF:
    case FPE_FLTUND: case FPE_FLTRES: case FPE_FLTINV: case FPE_FLTSUB:
      return true;
    default:
      return false;
  }
}

void onFloatingPointTrap(int sig, siginfo_t* info, void* context) {
  // Any other SIGFPE, or one on another thread, where the program's landing cannot be reached.
  if (!raisedByInstruction(info) || !pthread_equal(pthread_self(), programThread)) dieOfSignal(sig);
  const auto* machine = static_cast<const ucontext_t*>(context);
#ifdef CALCMETER_HAS_X87
  // The kernel runs the handler on a unit in its start state, every exception masked, and a jump
  // out of the handler keeps that state: the run's control settings go back first, so that after
  // a landing the next fault traps as this one did and rounding is to nearest again (a trap
  // inside the floor's step would otherwise leave it rounding down). The register stack is
  // already empty, as it is at every statement boundary.
  x87::loadControlWord(engineControlWord);
#endif
  // Never returns: the error ends the program, or jumps to the landing of a tool or test.
  raiseErrorFromFault(errorForSignal(info, machine), faultAddress(machine));
}

}  // namespace

namespace {

// A negative number the unit can take: not a NaN, and with its integer bit where the format
// wants it (an unnormal or pseudo-infinity is an unsupported encoding, not a number).
bool negativeNumber(Extended x) {
  if (!x.negative()) return false;
  const bool integerBit = (x.significand >> 63) != 0;
  if (x.exponentField() == Extended::maxExponentField) return x.significand == (std::uint64_t{1} << 63);
  return x.exponentField() == 0 || integerBit;
}

}  // namespace

ErrorCode errorForX87Trap(std::uint16_t statusWord, std::uint16_t controlWord, std::uint16_t lastOpcode,
                          Extended operand) {
  const std::uint16_t trapped = statusWord & ~controlWord & x87::flag::all;
  if (trapped & x87::flag::invalid) {
    const bool squareRootOfNegative = (lastOpcode & 0x7FF) == x87::squareRootOpcode && negativeNumber(operand);
    return squareRootOfNegative ? error::illegalFunctionCall : error::overflow;
  }
  if (trapped & x87::flag::zeroDivide) return error::divisionByZero;
  if (trapped & x87::flag::overflow) return error::overflow;
  return 0;
}

void installFloatingPointTrapHandler() {
  if (installed) return;
  programThread = pthread_self();
  struct sigaction action {};
  action.sa_sigaction = onFloatingPointTrap;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  sigaction(SIGFPE, &action, &previousAction);
  installed = true;
  joinShutdown(ShutdownStep::restoreFaultHandlers, removeFloatingPointTrapHandler);
}

void removeFloatingPointTrapHandler() {
  if (!installed) return;
  sigaction(SIGFPE, &previousAction, nullptr);
  installed = false;
  leaveShutdown(ShutdownStep::restoreFaultHandlers, removeFloatingPointTrapHandler);
}

}  // namespace calcmeter
