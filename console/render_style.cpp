/*
 * Chooses colours and glyphs independently: the colours from COLORTERM unless a recognised
 * override decides, the glyphs from the codeset alone. The choice works only on its arguments;
 * reading the environment is left to renderStyleOfEnvironment.
 */
#include "console/render_style.hpp"

#include <cstdlib>

#include "runtime/locale_codeset.hpp"

namespace calcmeter {
namespace {

std::string_view environmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string_view{} : std::string_view{value};
}

}  // namespace

RenderStyle chooseRenderStyle(std::string_view colorterm, std::optional<std::string_view> override,
                              std::string_view codeset) {
  RenderStyle style;
  style.colours = (colorterm == "truecolor" || colorterm == "24bit") ? ColourMode::pc : ColourMode::palette;
  // An absent override equals neither string, so COLORTERM's choice stands, as it does for "PC",
  // since the comparison is case-sensitive.
  if (override == "palette") style.colours = ColourMode::palette;
  if (override == "pc") style.colours = ColourMode::pc;
  style.glyphs = isUtf8Codeset(codeset) ? GlyphSet::utf8 : GlyphSet::lineDrawing;
  return style;
}

RenderStyle renderStyleOfEnvironment() {
  const char* override = std::getenv("CALCMETER_COLORS");
  return chooseRenderStyle(environmentValue("COLORTERM"),
                           override == nullptr ? std::nullopt : std::optional<std::string_view>(override),
                           localeCodeset());
}

}  // namespace calcmeter
