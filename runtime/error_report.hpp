#pragma once
// The fixed texts written when the program ends with an error. Pure text, no I/O.
#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/error_codes.hpp"

namespace calcmeter {

// The module field of a report: exactly eight characters.
inline constexpr std::string_view moduleName = "CALMETR ";
inline constexpr std::string_view lineBreak = "\r\n";

// Where in the program a code address lies, as four upper-case hex digits, a colon and four more:
// the high and low halves of the address's offset from the start of the executable, so that
// `addr2line -e calcmeter 0xHHHHLLLL` names the failing line.
std::string formatLocation(std::uintptr_t codeAddress);

// The report of a run-time error raised while the program runs: a line break, the message, for
// codes below 0x9400 the module and location, and a closing line break.
std::string errorReport(ErrorCode code, std::uintptr_t codeAddress);

// The low-level start-up report: "run-time error R6002", a line break, "- floating point not
// loaded"; every code but R6004 ends with a line break.
std::string lowLevelReport(ErrorCode code);

}  // namespace calcmeter
