#pragma once
// The character set the user's terminal is set up for, as the locale names it.
#include <string>
#include <string_view>

namespace calcmeter {

// The character set of the user's locale (LC_ALL, LC_CTYPE, LANG), without changing the
// program's own locale.
std::string localeCodeset();

// "UTF-8" in any of its usual spellings.
bool isUtf8Codeset(std::string_view codeset);

}  // namespace calcmeter
