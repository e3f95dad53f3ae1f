#pragma once
// How the screen is drawn on a particular terminal: its colours as the terminal's 16 palette
// colours or as the PC's exact colours in 24-bit RGB, its glyphs in UTF-8 or, where the
// locale's character set is not UTF-8, from the terminal's line-drawing set.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/locale_codeset.hpp"  // localeCodeset, which chooses the glyphs

namespace calcmeter {

enum class ColourMode : std::uint8_t {
  palette,  // the terminal's 16 colours, which its theme may change
  pc,       // the PC's own 16 colours, as 24-bit RGB
};
enum class GlyphSet : std::uint8_t { utf8, lineDrawing };

struct RenderStyle {
  ColourMode colours = ColourMode::palette;
  GlyphSet glyphs = GlyphSet::utf8;
  friend bool operator==(const RenderStyle&, const RenderStyle&) = default;
};

// The PC's 16 text colours as 0xRRGGBB.
inline constexpr std::array<std::uint32_t, 16> pcColourRgb{
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// The style for a terminal that says COLORTERM=colorterm, a user who says CALCMETER_COLORS=
// override ("palette" or "pc"; absent or any other value leaves the choice to COLORTERM), and a
// locale whose character set is called codeset.
RenderStyle chooseRenderStyle(std::string_view colorterm, std::optional<std::string_view> override,
                              std::string_view codeset);

// The same from this process's environment and locale.
RenderStyle renderStyleOfEnvironment();

}  // namespace calcmeter
