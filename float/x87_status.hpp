#pragma once
// The x87 unit's status word as both engine paths read and write it: the condition bits that
// FXAM and the comparisons leave, and the exception flags. Constants only, no instruction, so
// that the emulation path's integer-only files share them with the coprocessor path and the tests.
#include <cstdint>

namespace calcmeter::x87 {

// Condition bits C3, C2, C1, C0.
inline constexpr std::uint16_t conditionMask = 0x4700;
inline constexpr std::uint16_t conditionC3 = 0x4000;  // a comparison: equal
inline constexpr std::uint16_t conditionC0 = 0x0100;  // a comparison: left below right

// FXAM: C1 is the sign; C3, C2 and C0 are the class.
inline constexpr std::uint16_t signBit = 0x0200;
inline constexpr std::uint16_t classMask = 0x4500;
inline constexpr std::uint16_t classUnsupported = 0x0000;
inline constexpr std::uint16_t classNaN = 0x0100;
inline constexpr std::uint16_t classNormal = 0x0400;
inline constexpr std::uint16_t classInfinity = 0x0500;
inline constexpr std::uint16_t classZero = 0x4000;
inline constexpr std::uint16_t classDenormal = 0x4400;

// The sticky exception flags, bits 0 to 5 of the status word (the same bits of the control word
// mask them).
namespace flag {
inline constexpr std::uint16_t invalid = 0x01;
inline constexpr std::uint16_t denormal = 0x02;
inline constexpr std::uint16_t zeroDivide = 0x04;
inline constexpr std::uint16_t overflow = 0x08;
inline constexpr std::uint16_t underflow = 0x10;
inline constexpr std::uint16_t inexact = 0x20;
inline constexpr std::uint16_t all = 0x3F;
// The conditions the engine's control word (0x1332) leaves unmasked, so they trap.
inline constexpr std::uint16_t trapped = invalid | zeroDivide | overflow;
}  // namespace flag

// The 11-bit opcode the unit records for FSQRT (D9 FA).
inline constexpr std::uint16_t squareRootOpcode = 0x1FA;

}  // namespace calcmeter::x87
