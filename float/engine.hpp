#pragma once
// The floating-point engine's life: choosing the path once at start, resetting it when the main
// module is entered, stopping it at the end.
#include <cstdint>

namespace calcmeter {

enum class EnginePath { coprocessor, emulation };

// Rounding to nearest, 64-bit precision, affine infinity; invalid operation, division by zero
// and overflow trapped; denormal operand, underflow and inexact result masked.
inline constexpr std::uint16_t engineControlWord = 0x1332;

// Whether the processor has an x87-compatible unit (CPUID), and whether this build has the path.
bool machineHasFloatingPointUnit();
bool enginePathAvailable(EnginePath path);

// Chooses the path from NO87 and the processor, echoes a non-blank NO87 value to standard output
// with CR LF, and prepares the path; when the chosen path cannot start, the program ends with
// the low-level report R6002. Called once, before anything else is shown.
void startEngine();

// Prepares a given path, as startEngine does after its choice; used by the tools and the tests.
void prepareEnginePath(EnginePath path);

// Empty evaluation stack, clear flags, control word 0x1332.
void resetEngine();

// Gives back what the start installed and reinitialises the unit.
void stopEngine();

EnginePath enginePath();

}  // namespace calcmeter
