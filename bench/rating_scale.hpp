#pragma once
// The rating graph's scale: 42 bands of six units between factors 1 and 253, each with its label
// line under the ruler's seven ticks, and the marker's place on the ruler.
#include <string>

namespace calcmeter {

inline constexpr int bandCount = 42;
inline constexpr int bandWidth = 6;
inline constexpr int labelLineLength = 67;  // columns 7 to 73
inline constexpr int rulerFirstColumn = 7;
inline constexpr int markerOffsetLimit = 66;

// The lowest factor of band i (0 to 41): 1, 7, 13, ..., 247.
constexpr int bandBase(int band) { return 1 + bandWidth * band; }

// The seven labels B to B+6: the first at the left end, the middle five at their ticks (one
// column early for numbers of two or more digits), the last ending at the right end.
std::string bandLabelLine(int base);

// Whether the factor falls in band i: the first band holds both its ends, every later band only
// its upper end, so the bands cover 1 to 253 without overlap.
bool factorInBand(double factor, int band);

// The speed factor: 40.75 / elapsed, cut down to hundredths.
double speedFactor(float elapsed);

// The marker's offset from column 7: floor((factor - base) * 67 / 6), at most 66. Stored as a
// single, as the program keeps it.
float markerOffset(double factor, float base);

}  // namespace calcmeter
