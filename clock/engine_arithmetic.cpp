#include "clock/engine_arithmetic.hpp"

#include "float/float_engine.hpp"

namespace calcmeter {

// The clock's arithmetic runs on the path the engine chose at start.
float secondsSinceMidnightInEngine(const TimeOfDay& time) {
  return FloatEngine::onPath([&](auto path) { return secondsSinceMidnightOn<decltype(path)>(time); });
}

std::uint16_t toneServiceTicksInEngine(float duration) {
  return FloatEngine::onPath([&](auto path) { return toneServiceTicksOn<decltype(path)>(duration); });
}

}  // namespace calcmeter
