#include "float/x87_traps.hpp"

#include <signal.h>
#include <ucontext.h>
#include <pthread.h>

#include <cstring>

#include "float/engine.hpp"
#include "float/x87_instructions.hpp"
#include "float/x87_status.hpp"
#include "runtime/error_landing.hpp"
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

// The trap that the program's normal flow raises once the handler has returned.
ErrorCode trappedCode = 0;
std::uintptr_t trappedAddress = 0;

// Where a trapped instruction resumes when no landing is around it: the handler returns here, so
// the error is raised in the program's normal flow, out of the signal handler, and no frame
// between the statement and the top-level loop is jumped over; the run ends in the raise.
[[noreturn]] void raiseTrapInTheFlow() { raiseErrorAt(trappedCode, trappedAddress); }

}  // namespace

#if defined(__x86_64__)
// A call made at the trapping instruction, entered with the stack pointer it had there (its red
// zone is dead: that code never goes on): pushes the return address in rdi, one byte past the
// instruction, and calls rsi from an aligned frame. A debugger's or an unwinder's walk of the
// stack from the raise then passes through the statement that trapped and on to its callers,
// by the unwind rules of that very instruction. Under control-flow protection it opens with the
// branch-target mark, as every function the compiler writes does: the return from the handler
// lands here as no call or jump would.
extern "C" void calcmeterCallAtTrap();
asm(".pushsection .text\n"
    ".p2align 4\n"
    ".hidden calcmeterCallAtTrap\n"
    ".type calcmeterCallAtTrap, @function\n"
    "calcmeterCallAtTrap:\n"
    "  .cfi_startproc simple\n"
#if defined(__CET__) && (__CET__ & 1)
    "  endbr64\n"
#endif
    "  .cfi_def_cfa %rsp, 0\n"
    "  .cfi_undefined %rip\n"
    "  pushq %rdi\n"
    "  .cfi_def_cfa_offset 8\n"
    "  .cfi_offset %rip, -8\n"
    "  pushq %rbp\n"
    "  .cfi_def_cfa_offset 16\n"
    "  .cfi_offset %rbp, -16\n"
    "  movq %rsp, %rbp\n"
    "  .cfi_def_cfa_register %rbp\n"
    "  andq $-16, %rsp\n"
    "  callq *%rsi\n"
    "  ud2\n"
    "  .cfi_endproc\n"
    ".size calcmeterCallAtTrap, .-calcmeterCallAtTrap\n"
    ".popsection");
#endif

namespace {

// Makes the interrupted thread call `next` as if from the trapping instruction, with the unit as
// at a statement boundary: no exception pending, its register stack empty, the run's control
// settings (also when the trap came inside the floor's rounding down). False where this build
// does not know the machine's context.
bool resumeIn(ucontext_t* machine, void (*next)()) {
#if defined(__x86_64__)
  greg_t* registers = machine->uc_mcontext.gregs;
  registers[REG_RDI] = registers[REG_RIP] + 1;
  registers[REG_RSI] = reinterpret_cast<greg_t>(next);
  registers[REG_RIP] = reinterpret_cast<greg_t>(calcmeterCallAtTrap);
  if (auto* fpu = machine->uc_mcontext.fpregs) {
    fpu->cwd = engineControlWord;
    fpu->swd = 0;
    fpu->ftw = 0;  // the abridged tag word: every register empty
  }
  return true;
#else
  (void)machine;
  (void)next;
  return false;
#endif
}

void onFloatingPointTrap(int sig, siginfo_t* info, void* context) {
  // Any other SIGFPE, or one on another thread, where the program's landing cannot be reached.
  if (!raisedByInstruction(info) || !pthread_equal(pthread_self(), programThread)) dieOfSignal(sig);
  auto* machine = static_cast<ucontext_t*>(context);
  trappedCode = errorForSignal(info, machine);
  trappedAddress = faultAddress(machine);
  if (activeErrorLanding() == nullptr && resumeIn(machine, raiseTrapInTheFlow)) return;
#ifdef CALCMETER_HAS_X87
  // The kernel runs the handler on a unit in its start state, every exception masked, and the jump
  // to a landing keeps that state: the run's control settings go back first, so that after the
  // landing the next fault traps as this one did and rounding is to nearest again. The register
  // stack is empty already, as it is at every statement boundary.
  x87::loadControlWord(engineControlWord);
#endif
  // Never returns: a jump to the landing of a tool or test, or without one the error in place.
  raiseErrorFromFault(trappedCode, trappedAddress);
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
