#pragma once
// The engine's logarithm and power on the emulation path.
#include "float/soft_real.hpp"

namespace calcmeter {

// ln x = ln 2 * log2 x in one FYL2X step; only a positive normal x is accepted (error 5).
SoftReal softNaturalLog(SoftReal x);

// base^exponent = 2^(exponent * log2 base) by FYL2X, FPREM, FSCALE and F2XM1; the domain
// checks raise error 5 and a power too large error 6.
SoftReal softPower(SoftReal base, SoftReal exponent);

}  // namespace calcmeter
