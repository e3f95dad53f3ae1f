#pragma once
// Printing numbers on the console: the free format through the placement rule, and pictures.
#include <cstdint>
#include <string_view>

namespace calcmeter {

// The number's item (sign position, digits, one blank) placed by fitItem and written at the
// cursor; endLine then ends the line.
void printNumber(std::int16_t value, bool endLine);
void printNumber(float value, bool endLine);
void printNumber(double value, bool endLine);

// The number formatted by the picture, written at the cursor without the placement rule.
void printUsing(std::string_view picture, std::int16_t value, bool endLine);
void printUsing(std::string_view picture, float value, bool endLine);
void printUsing(std::string_view picture, double value, bool endLine);

}  // namespace calcmeter
