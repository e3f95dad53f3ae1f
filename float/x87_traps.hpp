#pragma once
// The coprocessor path's trapped conditions, taken as SIGFPE and turned into run-time errors.
#include <cstdint>

#include "float/extended.hpp"
#include "runtime/error_codes.hpp"

namespace calcmeter {

// The error a trap stands for, from the unit's status and control words, the opcode of the last
// instruction and its operand (the top of the register stack, which a trapped instruction leaves
// unchanged): the first set of square root of a negative value (5), invalid operation (6),
// division by zero (11), overflow (6). 0 when no trapped condition is set. The square root of a
// NaN or of an unsupported encoding is an invalid operation like any other (6).
ErrorCode errorForX87Trap(std::uint16_t statusWord, std::uint16_t controlWord, std::uint16_t lastOpcode,
                          Extended operand);

// The SIGFPE handler, installed on both paths: the coprocessor's traps and the processor's integer
// divide fault (error 11) become run-time errors, and any other SIGFPE takes the fatal-signal
// path. It joins the shutdown, which puts the previous handler back.
void installFloatingPointTrapHandler();
void removeFloatingPointTrapHandler();

}  // namespace calcmeter
