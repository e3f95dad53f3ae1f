#pragma once
// The program's few lines on standard error (a start that fails, a print job not printed).
#include <string_view>

namespace calcmeter {

// Writes the text whole; lines from several threads do not mix.
void writeToStandardError(std::string_view text);

}  // namespace calcmeter
