// The emulation path against the x87 unit, operation by operation and for the whole kernel, in
// one run: memory-operand loops over random operands, ns per operation on each path. The ratio
// emulation / unit is the figure of interest (compare the pairs BM_x<X87Path>, BM_x<SoftPath>).
// Each operation runs in two regimes, named by the operand count: 4096 operands cycled, which the
// branch predictors learn (the kernel's case: its sequence of operations is fixed), and 65536,
// which they cannot. Medians of five in one run:
//   soft_path_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
//                   --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/kernel_chains.hpp"
#include "float/engine.hpp"
#include "float/soft_path.hpp"
#include "float/x87_path.hpp"
#include "float/operand_source.hpp"
#include "perf/prepared_paths.hpp"

namespace calcmeter {
namespace {

// The two regimes' operand counts.
constexpr std::int64_t repeating = 4096;
constexpr std::int64_t unpredictable = 65536;
constexpr int bias = Extended::exponentBias;

// Random normal operands of one shape, converted once to the path's own values.
enum class Shape { general, positive, logArgument, exponentPart };

Extended operand(OperandSource& s, Shape shape) {
  const std::uint64_t sig = (std::uint64_t{1} << 63) | (s.bits() >> 1);
  switch (shape) {
    case Shape::general: return {sig, static_cast<std::uint16_t>((s.chance(2) ? 0x8000 : 0) | (bias + s.between(-30, 30)))};
    case Shape::positive:
    case Shape::logArgument: return {sig, static_cast<std::uint16_t>(bias + s.between(-30, 30))};
    case Shape::exponentPart: return {sig, static_cast<std::uint16_t>(bias - s.between(2, 20))};  // [0, 1/2)
  }
  return {};
}

template <class Path>
std::vector<typename Path::Real> operands(std::uint64_t seed, Shape shape, std::size_t count) {
  OperandSource s(seed);
  std::vector<typename Path::Real> values(count);
  for (auto& v : values) v = Path::fromExtended(operand(s, shape));
  return values;
}

template <class Path, class Operation>
void binaryLoop(benchmark::State& state, Shape left, Shape right, Operation operation) {
  prepareBothPaths();
  const auto operandCount = static_cast<std::size_t>(state.range(0));
  const auto a = operands<Path>(1, left, operandCount);
  const auto b = operands<Path>(2, right, operandCount);
  std::vector<typename Path::Real> r(operandCount);
  for (auto _ : state) {
    for (std::size_t i = 0; i < operandCount; ++i) r[i] = operation(a[i], b[i]);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * operandCount));
  state.counters["ns_per_op"] = benchmark::Counter(static_cast<double>(state.iterations() * operandCount),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

template <class Path>
void BM_add(benchmark::State& state) {
  binaryLoop<Path>(state, Shape::general, Shape::general, [](const auto& x, const auto& y) { return Path::add(x, y); });
}
template <class Path>
void BM_subtract(benchmark::State& state) {
  binaryLoop<Path>(state, Shape::general, Shape::general, [](const auto& x, const auto& y) { return Path::subtract(x, y); });
}
template <class Path>
void BM_multiply(benchmark::State& state) {
  binaryLoop<Path>(state, Shape::general, Shape::general, [](const auto& x, const auto& y) { return Path::multiply(x, y); });
}
template <class Path>
void BM_divide(benchmark::State& state) {
  binaryLoop<Path>(state, Shape::general, Shape::general, [](const auto& x, const auto& y) { return Path::divide(x, y); });
}
template <class Path>
void BM_squareRoot(benchmark::State& state) {
  binaryLoop<Path>(state, Shape::positive, Shape::positive, [](const auto& x, const auto&) { return Path::squareRoot(x); });
}
template <class Path>
void BM_yLog2X(benchmark::State& state) {
  binaryLoop<Path>(state, Shape::general, Shape::logArgument, [](const auto& y, const auto& x) { return Path::yLog2X(y, x); });
}
template <class Path>
void BM_twoToXMinus1(benchmark::State& state) {
  binaryLoop<Path>(state, Shape::exponentPart, Shape::exponentPart, [](const auto& x, const auto&) { return Path::twoToXMinus1(x); });
}

// The whole kernel: 199 steps of the two chains and the two derived values, without the screen.
template <class Path>
void BM_kernel(benchmark::State& state) {
  prepareBothPaths();
  for (auto _ : state) {
    for (std::int16_t k = 2; k <= 200; ++k) benchmark::DoNotOptimize(kernelStep<Path>(k));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

void bothRegimes(benchmark::internal::Benchmark* b) { b->ArgName("operands")->Arg(repeating)->Arg(unpredictable); }

#ifdef CALCMETER_HAS_X87
#define CALCMETER_BOTH(name)                                 \
  BENCHMARK_TEMPLATE(name, X87Path)->Apply(bothRegimes);     \
  BENCHMARK_TEMPLATE(name, SoftPath)->Apply(bothRegimes)
#define CALCMETER_BOTH_ONCE(name)        \
  BENCHMARK_TEMPLATE(name, X87Path);     \
  BENCHMARK_TEMPLATE(name, SoftPath)
#else
#define CALCMETER_BOTH(name) BENCHMARK_TEMPLATE(name, SoftPath)->Apply(bothRegimes)
#define CALCMETER_BOTH_ONCE(name) BENCHMARK_TEMPLATE(name, SoftPath)
#endif

CALCMETER_BOTH(BM_add);
CALCMETER_BOTH(BM_subtract);
CALCMETER_BOTH(BM_multiply);
CALCMETER_BOTH(BM_divide);
CALCMETER_BOTH(BM_squareRoot);
CALCMETER_BOTH(BM_yLog2X);
CALCMETER_BOTH(BM_twoToXMinus1);
CALCMETER_BOTH_ONCE(BM_kernel);

}  // namespace
}  // namespace calcmeter
