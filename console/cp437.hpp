#pragma once
// The PC character set: each of the 256 codes as the Unicode character it shows.
#include <cstdint>
#include <string_view>

namespace calcmeter {

// The glyph of a code: the PC's pictures for the low codes and 127, the box drawing, shades and
// blocks above 127. Code 0 shows as a blank.
char32_t cp437ToUnicode(std::uint8_t code);

// The same glyph encoded as UTF-8 (one to three bytes).
std::string_view cp437Utf8(std::uint8_t code);

}  // namespace calcmeter
