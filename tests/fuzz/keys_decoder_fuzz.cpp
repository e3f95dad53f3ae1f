// Fuzz target for the key decoder. The first byte picks the terminal family and how the rest is
// cut into reads; the rest is fed as it would arrive, then the ESC timeout passes. Checked: every
// key or skipped stretch has a length of at least one byte, what the decoder keeps stays below
// the longest sequence, and keys typed after the garbage come out exactly, in order.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>
#include <vector>

#include "keys/decoder.hpp"
#include "tests/fuzz/fuzz_check.hpp"

using calcmeter::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace calcmeter;
  if (size == 0) return 0;
  const auto family = static_cast<TerminalFamily>(data[0] % 3);
  const std::size_t chunk = 1 + (data[0] >> 2) % 16;
  KeyDecoder decoder(family);
  std::vector<KeyEvent> keys;
  auto sink = [&](const DecodeResult& r, std::span<const std::uint8_t> bytes) {
    require(r.length >= 1 && r.length == bytes.size());
    require(r.outcome != DecodeOutcome::needMoreBytes);
    if (r.outcome == DecodeOutcome::key) keys.push_back(r.key);
  };
  const std::span<const std::uint8_t> input(data + 1, size - 1);
  for (std::size_t at = 0; at < input.size(); at += chunk) {
    decoder.feed(input.subspan(at, std::min(chunk, input.size() - at)), sink);
    require(decoder.pendingBytes() < longestSequence);
  }
  decoder.flush(sink);
  require(!decoder.hasPending());
  const std::size_t before = keys.size();
  constexpr std::string_view typed = "ok\x1b[1;2Q";
  decoder.feed(std::span(reinterpret_cast<const std::uint8_t*>(typed.data()), typed.size()), sink);
  decoder.flush(sink);
  require(keys.size() == before + 3);
  require(keys[before].character == 'o' && keys[before + 1].character == 'k');
  require(keys[before + 2].extendedCode == 85);
  return 0;
}
