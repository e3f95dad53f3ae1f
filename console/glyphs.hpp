#pragma once
// The code page 437 glyphs the screens draw, by name (one byte each, as the screen stores them).
namespace calcmeter::glyph {

inline constexpr char darkShade = '\xB2';   // ▓
inline constexpr char lightShade = '\xB0';  // ░
inline constexpr char fullBlock = '\xDB';   // █

inline constexpr char horizontal = '\xC4';        // ─
inline constexpr char vertical = '\xB3';          // │
inline constexpr char doubleHorizontal = '\xCD';  // ═

inline constexpr char topLeft = '\xDA';      // ┌
inline constexpr char topRight = '\xBF';     // ┐
inline constexpr char bottomLeft = '\xC0';   // └
inline constexpr char bottomRight = '\xD9';  // ┘

// Corners of a single vertical and a double horizontal line.
inline constexpr char doubleTopLeft = '\xD5';      // ╒
inline constexpr char doubleTopRight = '\xB8';     // ╕
inline constexpr char doubleBottomLeft = '\xD4';   // ╘
inline constexpr char doubleBottomRight = '\xBE';  // ╛

inline constexpr char leftTee = '\xC3';   // ├
inline constexpr char rightTee = '\xB4';  // ┤
inline constexpr char downTee = '\xC2';   // ┬
inline constexpr char upTee = '\xC1';     // ┴

}  // namespace calcmeter::glyph
