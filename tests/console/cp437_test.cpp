/*
 * Compares the code page 437 tables with values that do not come from them. A list of known glyphs
 * checks single entries of cp437ToUnicode, and a sweep over the codes then decodes the bytes of
 * cp437Utf8 and compares them with cp437ToUnicode, so the two lookups cannot drift apart.
 */
#include "console/cp437.hpp"

#include <gtest/gtest.h>

#include <set>

namespace calcmeter {
namespace {

TEST(Cp437, GlyphsTheScreensAndThePcPicturesUse) {
  struct Case {
    int code;
    char32_t glyph;
  };
  const Case cases[] = {
      {0x00, U' '},    {0x01, 0x263A},  {0x07, 0x2022}, {0x09, 0x25CB}, {0x0D, 0x266A},
      {0x1F, 0x25BC},  {0x20, U' '},    {0x41, U'A'},   {0x7E, U'~'},   {0x7F, 0x2302},
      {0x80, 0x00C7},  {0xB0, 0x2591},  {0xB1, 0x2592}, {0xB2, 0x2593}, {0xDB, 0x2588},
      {0xC4, 0x2500},  {0xCD, 0x2550},  {0xD5, 0x2552}, {0xB8, 0x2555}, {0xC1, 0x2534},
      {0xE1, 0x00DF},  {0xF9, 0x2219},  {0xFA, 0x00B7}, {0xFE, 0x25A0}, {0xFF, 0x00A0},
  };
  for (const Case& c : cases) EXPECT_EQ(cp437ToUnicode(static_cast<std::uint8_t>(c.code)), c.glyph) << std::hex << c.code;
}

TEST(Cp437, EveryCodeHasItsOwnGlyphInValidUtf8) {
  std::set<char32_t> seen;
  // Code 0 is left out because it shows a blank like 0x20, which the set would report as a repeat.
  for (int code = 1; code < 256; ++code) {
    const char32_t glyph = cp437ToUnicode(static_cast<std::uint8_t>(code));
    EXPECT_TRUE(seen.insert(glyph).second) << "code " << code << " repeats a glyph";
    EXPECT_FALSE(glyph < 0x20 || (glyph >= 0x7F && glyph < 0xA0)) << "code " << code << " maps to a control";
    // Decode the UTF-8 back.
    const std::string_view bytes = cp437Utf8(static_cast<std::uint8_t>(code));
    char32_t decoded = 0;
    const auto lead = static_cast<unsigned char>(bytes[0]);
    if (bytes.size() == 1) {
      decoded = lead;
    } else if (bytes.size() == 2) {
      decoded = ((lead & 0x1Fu) << 6) | (static_cast<unsigned char>(bytes[1]) & 0x3Fu);
    } else {
      ASSERT_EQ(bytes.size(), 3u);
      // Example: the bytes E2 95 90 give 0x2000 | 0x540 | 0x10 = 0x2550, the glyph of code 0xCD.
      decoded = ((lead & 0x0Fu) << 12) | ((static_cast<unsigned char>(bytes[1]) & 0x3Fu) << 6) |
                (static_cast<unsigned char>(bytes[2]) & 0x3Fu);
    }
    EXPECT_EQ(decoded, glyph) << "code " << code;
  }
}

}  // namespace
}  // namespace calcmeter
