#pragma once
// Run-time error codes: the low byte is the error number, the high byte the group.
// The group decides how the error is reported (see error_report.cpp).
#include <cstdint>

namespace calcmeter {

using ErrorCode = std::uint16_t;

namespace error {
// Ordinary run-time errors (group 0x00).
inline constexpr ErrorCode syntax = 2;
inline constexpr ErrorCode outOfData = 4;
inline constexpr ErrorCode illegalFunctionCall = 5;
inline constexpr ErrorCode overflow = 6;
inline constexpr ErrorCode outOfMemory = 7;
inline constexpr ErrorCode divisionByZero = 11;
inline constexpr ErrorCode typeMismatch = 13;
inline constexpr ErrorCode outOfStringSpace = 14;
inline constexpr ErrorCode stringFormulaTooComplex = 16;
inline constexpr ErrorCode deviceIoError = 57;
// Fatal run-time conditions (group 0x90).
inline constexpr ErrorCode stringSpaceCorrupt = 0x9000;
inline constexpr ErrorCode outOfStackSpace = 0x9007;
// Failures while the run-time services start (group 0x98): message alone.
inline constexpr ErrorCode startupOutOfMemory = 0x9802;
// Failures of the lowest start-up layer (group 0x9A): the low-level "run-time error Rnnnn" report.
// The low byte is the number after R6000.
inline constexpr ErrorCode floatingPointNotLoaded = 0x9A02;  // R6002
inline constexpr ErrorCode dosVersionTooOld = 0x9A04;        // R6004
}  // namespace error

constexpr std::uint8_t errorGroup(ErrorCode code) { return static_cast<std::uint8_t>(code >> 8); }
constexpr std::uint8_t errorNumber(ErrorCode code) { return static_cast<std::uint8_t>(code & 0xFF); }

}  // namespace calcmeter
