// The logarithm and the power of the emulation path: the step lists of power_steps.hpp, on the
// emulation's primitives, instantiated here among the integer-only files.
#include "float/soft_power.hpp"

#include "float/power_steps.hpp"
#include "float/soft_step_primitives.hpp"

namespace calcmeter {

SoftReal softNaturalLog(SoftReal x) { return PowerSteps<SoftStepPrimitives>::naturalLog(x); }

SoftReal softPower(SoftReal base, SoftReal exponent) {
  return PowerSteps<SoftStepPrimitives>::power(base, exponent);
}

}  // namespace calcmeter
