#pragma once
// Numbers written by a picture of "#" digit positions with an optional point: P positions
// before the point, D decimals. The value is rounded half up to D decimals and right-aligned in
// the P positions; a value too wide is marked with "%" and written wider, or, when it is more
// than four positions too wide, in exponent form inside the field.
#include <cstdint>
#include <string_view>

#include "numbers/text.hpp"

namespace calcmeter {

// The field text for the value, without line end. Raises "Illegal function call" for a field
// of more than 24 positions (P + D + 1 with a point, P without) and for a picture that is not
// such a field; "Overflow" for an infinity or NaN.
Text formatUsing(std::string_view picture, std::int16_t value);
Text formatUsing(std::string_view picture, float value);
Text formatUsing(std::string_view picture, double value);

}  // namespace calcmeter
