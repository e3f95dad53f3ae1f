/*
 * Parses one terminal escape sequence in a single forward pass: private marker, parameters,
 * intermediates, final byte. ParameterReader writes straight into the ControlSequence being built,
 * and its finish must follow the last take, because count may overrun the arrays until then. A
 * completed sequence can then be tested for being a terminal's reply.
 */
#include "keys/control_sequence.hpp"

namespace calcmeter {
namespace {

// Large enough for every key code (the highest the keyboard protocol uses is below 2^21).
constexpr int parameterCeiling = 9'999'999;

bool isParameterByte(std::uint8_t b) { return b >= 0x30 && b <= 0x3F; }
bool isIntermediateByte(std::uint8_t b) { return b >= 0x20 && b <= 0x2F; }
bool isFinalByte(std::uint8_t b) { return b >= 0x40 && b <= 0x7E; }
bool isPrivateMarker(std::uint8_t b) { return b >= 0x3C && b <= 0x3F; }

// Accumulates the digits, ':' and ';' of the parameter bytes into the sequence.
class ParameterReader {
 public:
  explicit ParameterReader(ControlSequence& s) : s_(s) {}
  void take(std::uint8_t b) {
    if (!started_) {
      started_ = true;
      s_.count = 1;
    }
    if (b == ';') {
      ++s_.count;
      subIndex_ = 0;
      return;
    }
    if (b == ':') {
      ++subIndex_;
      return;
    }
    // Parameters past the maximum, and sub-parameters after the first, are dropped here; this
    // check keeps the indexing below in bounds.
    if (b < '0' || b > '9' || s_.count > ControlSequence::maxParameters || subIndex_ > 1) return;
    int& slot = subIndex_ == 0 ? s_.value[s_.count - 1] : s_.sub[s_.count - 1];
    // A negative slot has had no digit yet, so an omitted parameter stays distinct from an
    // explicit 0: ";5" leaves value[0] untouched and sets value[1] to 5.
    if (slot < 0) slot = 0;
    // Saturates instead of overflowing: 999999 followed by 9 gives 9999999, and further digits
    // leave it there.
    slot = slot > parameterCeiling / 10 ? parameterCeiling : slot * 10 + (b - '0');
  }
  void finish() {
    if (s_.count > ControlSequence::maxParameters) s_.count = ControlSequence::maxParameters;
  }

 private:
  ControlSequence& s_;
  bool started_ = false;
  int subIndex_ = 0;
};

}  // namespace

// Needs at least two bytes, since bytes[1] is read unchecked. The position returned is one past
// the final byte when complete, or the offending byte's index when malformed.
ParsedSequence parseControlSequence(std::span<const std::uint8_t> bytes) {
  ControlSequence s;
  s.ss3 = bytes[1] == 'O';
  std::size_t at = 2;
  if (at < bytes.size() && !s.ss3 && isPrivateMarker(bytes[at])) s.privateMarker = static_cast<char>(bytes[at++]);
  ParameterReader parameters(s);
  for (; at < bytes.size() && isParameterByte(bytes[at]); ++at) {
    // SS3 carries at most a modifier digit or two (Konsole's ESC O 2 P).
    if (s.ss3 && (bytes[at] < '0' || bytes[at] > '9')) return {SequenceStatus::malformed, at, s};
    parameters.take(bytes[at]);
  }
  parameters.finish();
  for (; at < bytes.size() && isIntermediateByte(bytes[at]); ++at) {
    if (s.ss3) return {SequenceStatus::malformed, at, s};
    s.intermediate = static_cast<char>(bytes[at]);
    // Without a private marker '$' ends the sequence itself; with one it stays an intermediate and
    // a final byte must follow.
    if (bytes[at] == '$' && s.privateMarker == 0) {
      s.final = '$';
      s.intermediate = 0;
      return {SequenceStatus::complete, at + 1, s};
    }
  }
  if (at == bytes.size()) return {SequenceStatus::incomplete, at, s};
  if (!isFinalByte(bytes[at])) return {SequenceStatus::malformed, at, s};
  s.final = static_cast<char>(bytes[at]);
  return {SequenceStatus::complete, at + 1, s};
}

TerminalReply terminalReplyOf(const ControlSequence& s) {
  if (s.ss3 || s.privateMarker != '?' || s.intermediate != 0) return TerminalReply::none;
  if (s.final == 'u') return TerminalReply::keyboardFlags;
  if (s.final == 'c') return TerminalReply::deviceAttributes;
  return TerminalReply::none;
}

}  // namespace calcmeter
