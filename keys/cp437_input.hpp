#pragma once
#include <cstdint>

namespace calcmeter {

// The code page 437 code (128 to 255) of a typed Unicode character, or 0 when the code page has
// no such character. The pictures the PC shows for the control codes 1 to 31 and 127 are not
// typed characters: a typed "♥" must not arrive as Ctrl+C.
std::uint8_t cp437FromUnicode(char32_t codePoint);

}  // namespace calcmeter
