#pragma once
// Handing bytes to a descriptor: all of them, or all within a time, and, at the program's end,
// the terminal's last bytes, which a terminal nobody reads cannot hold up.
#include <string_view>

namespace calcmeter {

// Writes every byte, retrying short writes and interruptions; on a descriptor that does not
// block it waits for room rather than lose the rest, for as long as the program's end allows
// (limitWaitsForRoom). False when the descriptor fails or takes nothing (a terminal that is
// gone, a reader that went away), or the wait ran out: the caller decides whether that matters.
// Async-signal-safe.
bool writeAll(int fd, std::string_view bytes);

// The same, with at most `milliseconds` of waiting for room: for a terminal that must be given
// something soon or not at all (before the program stops). Async-signal-safe.
bool writeAllWithin(int fd, std::string_view bytes, int milliseconds);

// The program's end begins: from `milliseconds` from now on, writeAll waits for room no more,
// so that a terminal that takes no output cannot keep the program from ending (what is left
// unwritten then is dropped), and the terminal's last bytes are remembered (writeLastBytes).
void limitWaitsForRoom(int milliseconds);

// An end that cuts the program short begins: writeAll writes nothing from now on, so that a
// thread that was waiting for room cannot add the rest of its frame after the terminal's
// restore; the last bytes are remembered. Async-signal-safe.
void endAllWrites();

// The bytes that give a terminal back (its restore, the keyboard protocol's pop), on a
// descriptor that does not block: by writeAll with `mayWait`, otherwise only as far as the
// terminal takes them at once. Should the terminal not take them all, nobody reads it (or not in
// time): the output still queued for it, frames nobody has seen, is discarded, so that the last
// bytes are what a reader finds when it comes back, and they are written into the emptied
// queue, with those written since the end began, which went with the rest. Async-signal-safe.
void writeLastBytes(int fd, std::string_view bytes, bool mayWait);

}  // namespace calcmeter
