#pragma once
// Whether a value is an exact result rounded to fewer significand bits, as a unit computing at
// double (53) or single (24) precision gives it. Integer code on the Extended bits: it runs while
// the x87 unit's exceptions are unmasked.
#include "float/extended.hpp"

namespace calcmeter::measure {

// The finite, non-zero value rounded to `bits` significand bits (1 to 63), to nearest with ties
// to even, in Extended's exponent range; other values come back unchanged.
Extended roundedToBits(Extended value, int bits);

// The value with its significand cut to `bits` (towards zero).
Extended truncatedToBits(Extended value, int bits);

// Whether `candidate` is `exact` rounded to `bits`. An exact result that lies halfway between two
// values of that precision was itself rounded to 64 bits, so the unit's one rounding of the true
// value may have gone either way: both are accepted.
bool isRoundedToBits(Extended candidate, Extended exact, int bits);

// Whether rounding the finite value to `bits` carries it past Extended's largest value: a unit at
// that precision overflows where the exact result does not.
bool overflowsAtBits(Extended exact, int bits);

}  // namespace calcmeter::measure
