#pragma once
// The benchmark run's workload without the screen: the kernel's 199 steps on one engine path,
// with what the run writes handed to a sink in the order the run writes it (K before each value).
// The sink formats the items as printNumber does (the whole workload), keeps the texts (the
// check), or only keeps the values (the computation alone).
#include <cstdint>

#include "bench/kernel_chains.hpp"
#include "numbers/number_format.hpp"

namespace calcmeter::measure {

inline constexpr std::int16_t firstK = 2;
inline constexpr std::int16_t lastK = 200;
inline constexpr int stepCount = lastK - firstK + 1;
inline constexpr int valuesPerStep = 4;
inline constexpr int runValueCount = stepCount * valuesPerStep;  // 796

// The four values of a step, in the order of the screen: Test 1 to Test 4.
inline constexpr const char* valueNames[valuesPerStep] = {"Test 1", "Test 2", "Test 3", "Test 4"};

// sink.counter(k) for each write of the counter; sink.value(k, index, v) for the value of
// Test 1 to 4 (index 0 to 3).
template <class Path, class Sink>
void runWorkload(Sink& sink) {
  for (std::int16_t k = firstK; k <= lastK; ++k) {
    const double x = firstChain<Path>(k);
    const double y = secondChain<Path>(k, x);
    sink.counter(k);
    sink.value(k, 0, x);
    sink.counter(k);
    sink.value(k, 1, test2Value<Path>(x));
    sink.counter(k);
    sink.value(k, 2, y);
    sink.counter(k);
    sink.value(k, 3, test4Value<Path>(y));
  }
}

}  // namespace calcmeter::measure
