// Fuzz target for numbers written by a picture. The first eight bytes are a double's bits, the
// rest is the picture. Checked: the only errors are "Illegal function call" for a picture that
// is no field of at most 24 positions and "Overflow" for an infinity or NaN; a field is at least
// as wide as its picture, exactly as wide unless it begins with the "%" of a value too wide, and
// holds only digits, blanks, a sign, a point, "%" and an exponent form's letter and sign.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "numbers/print_using.hpp"
#include "runtime/error_codes.hpp"
#include "runtime/error_landing.hpp"
#include "tests/fuzz/fuzz_check.hpp"

namespace {

using calcmeter::fuzz::require;

// The picture's width when it is a valid field (P positions, a point, D positions), else -1.
int fieldWidth(std::string_view picture) {
  int positions = 0;
  bool point = false;
  for (char c : picture) {
    if (c == '#') {
      ++positions;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return -1;
    }
  }
  const int width = positions + (point ? 1 : 0);
  return positions == 0 || width > 24 ? -1 : width;
}

bool fieldCharacter(char c) {
  return (c >= '0' && c <= '9') || c == ' ' || c == '-' || c == '+' || c == '.' || c == '%' || c == 'E' || c == 'D';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace calcmeter;
  if (size < 8) return 0;
  double value;
  std::memcpy(&value, data, sizeof value);
  const std::string_view picture(reinterpret_cast<const char*>(data + 8), size - 8);
  const int width = fieldWidth(picture);
  // The single beside the double: beyond the single's range the value is its infinity.
  const float single = std::fabs(value) > FLT_MAX ? std::copysign(HUGE_VALF, static_cast<float>(value > 0 ? 1 : -1))
                                                  : static_cast<float>(value);
  for (const bool useSingle : {false, true}) {
    Text field;
    const auto caught = catchRunTimeErrors([&] {
      field = useSingle ? formatUsing(picture, single) : formatUsing(picture, value);
    });
    if (width < 0) {
      require(caught && caught->code == error::illegalFunctionCall);
      continue;
    }
    if (!(useSingle ? std::isfinite(single) : std::isfinite(value))) {
      require(caught && caught->code == error::overflow);
      continue;
    }
    require(!caught);
    const std::string_view bytes = field.bytes();
    require(bytes.size() == static_cast<std::size_t>(width) || (bytes.size() > static_cast<std::size_t>(width) && bytes[0] == '%'));
    for (char c : bytes) require(fieldCharacter(c));
  }
  return 0;
}
