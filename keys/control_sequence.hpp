#pragma once
// The generic shape of the control sequences terminals send: CSI (ESC [) or SS3 (ESC O), an
// optional private marker, numeric parameters separated by ';' with ':' sub-parameters,
// intermediate bytes and one final byte. Pure: no state, no I/O.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace calcmeter {

struct ControlSequence {
  static constexpr int maxParameters = 4;
  bool ss3 = false;
  char privateMarker = 0;  // '?', '<', '=' or '>' right after the introducer, else 0
  int count = 0;           // parameters present (an empty one counts)
  // The first sub-parameter of each parameter (-1 when empty) and the second (0 when absent).
  std::array<int, maxParameters> value{-1, -1, -1, -1};
  std::array<int, maxParameters> sub{0, 0, 0, 0};
  char intermediate = 0;  // the last intermediate byte, else 0
  char final = 0;

  int parameter(int i, int fallback) const { return i < count && value[i] >= 0 ? value[i] : fallback; }
};

enum class SequenceStatus : std::uint8_t {
  complete,    // `length` bytes form the sequence
  incomplete,  // the bytes so far are a proper prefix of a sequence
  malformed,   // a byte that cannot belong to a sequence stands at `length`
};

struct ParsedSequence {
  SequenceStatus status;
  std::size_t length;
  ControlSequence sequence;
};

// `bytes` starts with ESC [ or ESC O. rxvt's key sequences end in '$', which elsewhere is an
// intermediate byte: without a private marker, '$' ends the sequence.
ParsedSequence parseControlSequence(std::span<const std::uint8_t> bytes);

// Replies the keyboard watch asks the terminal for.
enum class TerminalReply : std::uint8_t { none, keyboardFlags, deviceAttributes };
TerminalReply terminalReplyOf(const ControlSequence& sequence);

}  // namespace calcmeter
