#include "console/render_style.hpp"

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

bool isUtf8(std::string_view codeset) { return sameLetters(codeset, "UTF-8") || sameLetters(codeset, "utf8"); }

std::string_view environmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string_view{} : std::string_view{value};
}

// The locale the user named, as the C library picks it: LC_ALL, then LC_CTYPE, then LANG.
std::string_view namedLocale() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const std::string_view value = environmentValue(name);
    if (!value.empty()) return value;
  }
  return {};
}

}  // namespace

RenderStyle chooseRenderStyle(std::string_view colorterm, std::optional<std::string_view> override,
                              std::string_view codeset) {
  RenderStyle style;
  style.colours = (colorterm == "truecolor" || colorterm == "24bit") ? ColourMode::pc : ColourMode::palette;
  if (override == "palette") style.colours = ColourMode::palette;
  if (override == "pc") style.colours = ColourMode::pc;
  style.glyphs = isUtf8(codeset) ? GlyphSet::utf8 : GlyphSet::lineDrawing;
  return style;
}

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

RenderStyle renderStyleOfEnvironment() {
  const char* override = std::getenv("CALCMETER_COLORS");
  return chooseRenderStyle(environmentValue("COLORTERM"),
                           override == nullptr ? std::nullopt : std::optional<std::string_view>(override),
                           localeCodeset());
}

}  // namespace calcmeter
