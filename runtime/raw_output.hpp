#pragma once
#include <string_view>

namespace calcmeter {

// Writes straight to standard output through the operating system, past any buffering, retrying
// short writes and interruptions. Failures are ignored: there is nobody left to tell.
void writeToStandardOutput(std::string_view text);

}  // namespace calcmeter
