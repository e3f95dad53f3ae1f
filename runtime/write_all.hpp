#pragma once
// The one loop that hands bytes to a descriptor until all are written.
#include <string_view>

namespace calcmeter {

// Writes every byte, retrying short writes and interruptions; on a descriptor that someone made
// non-blocking it waits for room rather than lose the rest. False when the descriptor fails or
// takes nothing (a terminal that is gone, a reader that went away): the caller decides whether
// that matters. Async-signal-safe.
bool writeAll(int fd, std::string_view bytes);

}  // namespace calcmeter
