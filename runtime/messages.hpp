#pragma once
#include <string_view>

#include "runtime/error_codes.hpp"

namespace calcmeter {

// Text codes of the pieces that reports and the end prompt are built from (group 0x80).
namespace text {
inline constexpr ErrorCode hitAnyKey = 0x8007;
inline constexpr ErrorCode in = 0x8008;
inline constexpr ErrorCode module = 0x800B;
inline constexpr ErrorCode atAddress = 0x800C;
inline constexpr ErrorCode unprintable = 0x10FF;
}  // namespace text

// The message of an error or text code. An ordinary error (group 0x00) is looked up with 0x10 in
// the high byte; a code without an entry gets the text of 0x10FF, "Unprintable error".
std::string_view messageFor(ErrorCode code);

// The text of a low-level start-up code (group 0x9A), such as "- floating point not loaded";
// empty when the code has none.
std::string_view lowLevelText(ErrorCode code);

}  // namespace calcmeter
