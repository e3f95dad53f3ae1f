#pragma once
// Terminal input bytes to PC key events. decodeKey is a pure function over the bytes at hand with
// three outcomes: one key and its length, "need more bytes" (a prefix of a longer sequence), or
// "no match" (bytes that are no key: an unknown or cut sequence, a terminal reply, a character
// the code page does not have). The ESC timeout lives in the caller: when no more bytes come, it
// decodes once more with `atTimeout`, which never asks for more.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "keys/key_event.hpp"

namespace calcmeter {

// The terminals whose function keys send the same bytes for different keys: the Linux console
// and rxvt send CSI 23~ and CSI 24~ for Shift+F1 and Shift+F2, where xterm means F11 and F12.
enum class TerminalFamily : std::uint8_t { xtermLike, linuxConsole, rxvt };

// The family a TERM value names; everything not the Linux console or rxvt speaks xterm's keys.
TerminalFamily terminalFamilyOf(std::string_view term);

enum class DecodeOutcome : std::uint8_t { key, needMoreBytes, noMatch };

struct DecodeResult {
  DecodeOutcome outcome;
  std::size_t length;  // bytes used (key) or skipped (no match); at least 1 for both
  KeyEvent key;
};

// A sequence longer than this without its final byte is garbage, not a key.
inline constexpr std::size_t longestSequence = 32;

DecodeResult decodeKey(std::span<const std::uint8_t> bytes, TerminalFamily family, bool atTimeout = false);

// The read loop's side of decoding: keeps the bytes of an unfinished key between reads (never
// more than `longestSequence`) and hands every decoded key, and every skipped stretch, to a sink.
class KeyDecoder {
 public:
  explicit KeyDecoder(TerminalFamily family) : family_(family) {}

  // sink(const DecodeResult&, std::span<const std::uint8_t> bytes) for each key or skipped stretch.
  template <class Sink>
  void feed(std::span<const std::uint8_t> bytes, Sink&& sink) {
    pending_.insert(pending_.end(), bytes.begin(), bytes.end());
    drain(false, sink);
  }
  // The ESC timeout has passed with no more bytes: what is pending is decoded as it stands.
  template <class Sink>
  void flush(Sink&& sink) {
    drain(true, sink);
  }
  bool hasPending() const { return !pending_.empty(); }
  std::size_t pendingBytes() const { return pending_.size(); }

 private:
  template <class Sink>
  void drain(bool atTimeout, Sink& sink) {
    std::size_t at = 0;
    while (at < pending_.size()) {
      const std::span<const std::uint8_t> rest(pending_.data() + at, pending_.size() - at);
      const DecodeResult result = decodeKey(rest, family_, atTimeout);
      if (result.outcome == DecodeOutcome::needMoreBytes) break;
      sink(result, rest.first(result.length));
      at += result.length;
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(at));
  }

  TerminalFamily family_;
  std::vector<std::uint8_t> pending_;
};

}  // namespace calcmeter
