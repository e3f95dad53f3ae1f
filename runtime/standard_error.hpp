#pragma once
// The program's few lines on standard error (a start that fails, a print job not printed). A
// sound library's start-up may send standard error elsewhere for a while to keep its messages off
// the screen; it holds this lock meanwhile, so that the program's own lines are not lost.
#include <mutex>
#include <string_view>

namespace calcmeter {

std::mutex& standardErrorLock();

// Writes the text whole, once standard error is the program's own again.
void writeToStandardError(std::string_view text);

}  // namespace calcmeter
