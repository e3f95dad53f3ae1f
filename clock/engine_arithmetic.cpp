#include "clock/engine_arithmetic.hpp"

#include "float/engine.hpp"
#include "float/x87_path.hpp"

namespace calcmeter {

// Only the coprocessor path exists in this build; the emulation path's type goes beside it here
// (enginePath() == EnginePath::emulation picks it) once it is built.
float secondsSinceMidnightInEngine(const TimeOfDay& time) {
#ifdef CALCMETER_HAS_X87
  return secondsSinceMidnightOn<X87Path>(time);
#else
#error "no floating-point engine path for this processor"
#endif
}

std::uint16_t toneServiceTicksInEngine(float duration) {
#ifdef CALCMETER_HAS_X87
  return toneServiceTicksOn<X87Path>(duration);
#else
#error "no floating-point engine path for this processor"
#endif
}

}  // namespace calcmeter
