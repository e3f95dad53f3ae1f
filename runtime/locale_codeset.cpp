#include "runtime/locale_codeset.hpp"

#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace calcmeter {
namespace {

bool sameLetters(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

// The locale the user named, as the C library picks it: LC_ALL, then LC_CTYPE, then LANG.
std::string_view namedLocale() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return value;
  }
  return {};
}

}  // namespace

bool isUtf8Codeset(std::string_view codeset) { return sameLetters(codeset, "UTF-8") || sameLetters(codeset, "utf8"); }

std::string localeCodeset() {
  if (locale_t user = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr))) {
    std::string codeset = nl_langinfo_l(CODESET, user);
    freelocale(user);
    return codeset;
  }
  // A locale that is not installed: its name still says what the terminal was set up for.
  const std::string_view name = namedLocale();
  const std::size_t dot = name.find('.');
  if (dot == std::string_view::npos) return "ANSI_X3.4-1968";
  return std::string(name.substr(dot + 1, name.find('@', dot) - dot - 1));
}

}  // namespace calcmeter
