#pragma once
// The texts of the title screen, as code page 437 bytes.
#include <array>
#include <string>
#include <string_view>

#include "console/glyphs.hpp"

namespace calcmeter::title {

inline constexpr std::string_view menuBar = " F(1) BEGIN    F(2) INFO    F(10) QUIT ";
inline constexpr std::string_view versionLine = "Calcmeter Version 4.2";
inline constexpr std::string_view supportLine = "Supports 8087 287 387 i486";

// Rows 4 to 16 of the two large boxes; rows 9 and 16 are empty lines that write nothing.
const std::array<std::string, 13>& boxLines();

// The small boxes at the bottom: top edge, inner line, bottom edge, shadow line.
struct SmallBox {
  std::string top, inner, bottom, shadow;
};
const SmallBox& smallBox();

// The maker's address beside the credit line.
inline constexpr std::array<std::string_view, 3> addressLines{"7 Abacus Row", "Numbertown", "40750"};

// The credit line (15 characters) and the notice line (16), kept as the data list the title
// screen reads one decimal character code at a time.
inline constexpr std::string_view creditLine = "Calcmeter Works";
inline constexpr std::string_view noticeLine = "Share it freely!";
std::string creditData();

}  // namespace calcmeter::title
