// The free format of doubles against the standard library's conversion with 17 significant
// digits, over the same random doubles (random bit patterns over the whole finite range).
#include <benchmark/benchmark.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <random>
#include <vector>

#include "numbers/number_format.hpp"

namespace {

// Built on the first call and then kept, so both benchmarks convert the same 4096 values, and
// drawing them stays outside the timed loops.
const std::vector<double>& randomDoubles() {
  static const std::vector<double> values = [] {
    std::vector<double> result;
    // The fixed seed gives every run the same values.
    std::mt19937_64 random(4711);
    while (result.size() < 4096) {
      const std::uint64_t bits = random();
      // An exponent field of 0x7FF means infinity or NaN; such a draw is dropped and the loop
      // draws again. Subnormals and both signs stay in.
      if (((bits >> 52) & 0x7FF) != 0x7FF) result.push_back(std::bit_cast<double>(bits));
    }
    return result;
  }();
  return values;
}

void formatNumberOfDoubles(benchmark::State& state) {
  const std::vector<double>& values = randomDoubles();
  for (auto _ : state) {
    for (double value : values) {
      calcmeter::NumberText text = calcmeter::formatNumber(value);
      benchmark::DoNotOptimize(text);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
}

void toCharsWith17Digits(benchmark::State& state) {
  const std::vector<double>& values = randomDoubles();
  // The longest text takes 24 characters: sign, 17 digits, point, e, exponent sign and three
  // exponent digits.
  char buffer[32];
  for (auto _ : state) {
    for (double value : values) {
      const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 17);
      benchmark::DoNotOptimize(result);
      // The result holds only an end pointer and an error code, so the characters need their own
      // guard against removal.
      benchmark::DoNotOptimize(buffer);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
}

BENCHMARK(formatNumberOfDoubles);
BENCHMARK(toCharsWith17Digits);

}  // namespace
