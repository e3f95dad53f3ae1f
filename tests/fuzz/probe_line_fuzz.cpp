// Fuzz target for the engine probe's lines, answered on the emulation path: any text, and any 80
// bits as operands, non-canonical encodings included. Checked: every line gets one answer of one
// line, and an answer is a value of 20 hex digits, a comparison, a whole number, a store's bits,
// "error N" for an error the engine raises, or "invalid: ..." for a line that is not an operation.
#include <cstdint>
#include <string>
#include <string_view>

#include "float/engine.hpp"
#include "float/soft_path.hpp"
#include "tests/fuzz/fuzz_check.hpp"
#include "tools/engine_probe/probe.hpp"

namespace {

using calcmeter::fuzz::require;

bool hexDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
}

bool wellFormed(std::string_view answer) {
  if (answer.find('\n') != std::string_view::npos) return false;
  if (answer.starts_with("invalid: ")) return true;
  if (answer.starts_with("error ")) {
    const std::string_view number = answer.substr(6);
    return number == "5" || number == "6" || number == "11";
  }
  if (answer == "lt" || answer == "eq" || answer == "gt") return true;
  if (answer.size() == 20 || answer.size() == 16 || answer.size() == 8) return hexDigits(answer);
  const std::string_view digits = answer.starts_with('-') ? answer.substr(1) : answer;
  return !digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace calcmeter;
  static const bool ready = [] {
    prepareEnginePath(EnginePath::emulation);
    resetEngine();
    return true;
  }();
  require(ready);
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // One line at a time, as the probe reads them.
  for (std::size_t start = 0; start <= input.size();) {
    const std::size_t end = std::min(input.find('\n', start), input.size());
    require(wellFormed(probe::answerLine<SoftPath>(input.substr(start, end - start))));
    start = end + 1;
  }
  return 0;
}
