// Fuzz target for reading numbers from text. The input is the text. Checked: scanning stops
// inside the text; the only error is "Overflow", and only where the C library's correctly
// rounded conversion of the same number overflows too; otherwise the double and the single are
// the C library's nearest values of the part that was scanned (blanks left out, D read as E).
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "numbers/text_to_number.hpp"
#include "runtime/error_codes.hpp"
#include "runtime/error_landing.hpp"
#include "tests/fuzz/fuzz_check.hpp"

namespace {

using calcmeter::fuzz::require;

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The scanned part as the C library writes a number.
std::string libraryForm(std::string_view scanned) {
  std::string form;
  for (char c : scanned) {
    if (blank(c)) continue;
    form += (c == 'D' || c == 'd') ? 'E' : c;
  }
  return form;
}

// Exponents of more digits than the C library needs mean the same as a long one: 0 or overflow.
bool sameValue(double ours, double library) { return ours == library || (ours == 0 && library == 0); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace calcmeter;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const ScannedNumber number = scanNumber(text, 0);
  require(number.end <= text.size());
  const std::string form = libraryForm(text.substr(0, number.end));
  const double libraryDouble = std::strtod(form.c_str(), nullptr);
  const float librarySingle = std::strtof(form.c_str(), nullptr);
  double ours = 0;
  const auto doubleError = catchRunTimeErrors([&] { ours = nearestDouble(number); });
  if (doubleError) {
    require(doubleError->code == error::overflow && std::isinf(libraryDouble));
  } else {
    require(sameValue(ours, libraryDouble));
  }
  float single = 0;
  const auto singleError = catchRunTimeErrors([&] { single = nearestSingle(number); });
  if (singleError) {
    require(singleError->code == error::overflow && std::isinf(librarySingle));
  } else {
    require(sameValue(single, librarySingle));
  }
  return 0;
}
