/*
 * Keeps the choice between coprocessor and emulation in one variable, which the reset, the stop
 * and enginePath() all read. startEngine shows the NO87 value, decides from it and the processor,
 * and hands over to prepareEnginePath, which installs the trap handler and joins stopEngine to the
 * shutdown steps. A reset acts only on the path in use, so it belongs after the preparation.
 */
#include "float/engine.hpp"

#include <unistd.h>

#include <string>

#include "float/no87_setting.hpp"
#include "float/soft_operations.hpp"
#include "float/soft_state.hpp"
#include "float/x87_instructions.hpp"
#include "float/x87_traps.hpp"
#include "runtime/error_codes.hpp"
#include "runtime/error_report.hpp"
#include "runtime/program_end.hpp"
#include "runtime/raw_output.hpp"
#include "runtime/shutdown.hpp"
#include "runtime/visible_text.hpp"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

extern char** environ;

namespace calcmeter {
namespace {
EnginePath mode = EnginePath::coprocessor;
bool prepared = false;
}  // namespace

bool machineHasFloatingPointUnit() {
#if defined(__x86_64__) || defined(__i386__)
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  // Zero means CPUID has no leaf 1 to ask, which counts as having no unit.
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return false;
  return (edx & 1U) != 0;  // CPUID.1:EDX.FPU
#else
  return false;
#endif
}

bool enginePathAvailable(EnginePath path) {
#ifdef CALCMETER_HAS_X87
  if (path == EnginePath::coprocessor) return machineHasFloatingPointUnit();
#endif
  return path == EnginePath::emulation;
}

void startEngine() {
  const No87Setting no87 = readNo87Setting(environ);
  if (!no87.echo.empty()) {
    // Shown, never obeyed: a value holding escape sequences must not command the terminal.
    std::string line = visibleText(no87.echo);
    line += lineBreak;
    writeToStandardOutput(line);
  }
  const bool unit = machineHasFloatingPointUnit();
  // NO87 being present forces the emulation even where a unit exists; otherwise the unit decides.
  prepareEnginePath(no87.present || !unit ? EnginePath::emulation : EnginePath::coprocessor);
}

void prepareEnginePath(EnginePath path) {
  // Checked before anything is recorded or installed.
  if (!enginePathAvailable(path)) endWithLowLevelReport(error::floatingPointNotLoaded);
  mode = path;
  prepared = true;
  // On both paths: a SIGFPE sent from outside gives the terminal back on either.
  installFloatingPointTrapHandler();
  if (path == EnginePath::emulation) softPrepareSteps();
  joinShutdown(ShutdownStep::stopEngine, stopEngine);
}

void resetEngine() {
  if (mode == EnginePath::emulation) softReset();
#ifdef CALCMETER_HAS_X87
  if (mode == EnginePath::coprocessor) {
    x87::initialise();
    // Loaded last, because initialising the unit puts its default control word in force.
    x87::loadControlWord(engineControlWord);
  }
#endif
}

void stopEngine() {
  // A repeated stop does nothing; mode outlives the stop, so enginePath() still names the last
  // path.
  if (!prepared) return;
  if (mode == EnginePath::emulation) softReset();
#ifdef CALCMETER_HAS_X87
  if (mode == EnginePath::coprocessor) x87::initialise();
#endif
  prepared = false;
  leaveShutdown(ShutdownStep::stopEngine, stopEngine);
}

EnginePath enginePath() { return mode; }

}  // namespace calcmeter
