// The emulation path against the x87 unit, operation by operation and for the whole kernel, in
// one run: memory-operand loops over random operands, ns per operation on each path. The ratio
// emulation / unit is the figure of interest (compare the pairs BM_x<X87Path>, BM_x<SoftPath>).
// Each operation runs in two regimes, named by the operand count: 4096 operands cycled, which the
// branch predictors learn (the kernel's case: its sequence of operations is fixed), and 65536,
// which they cannot. The four operations and the square root also run in the mixed regime
// (perf/operand_mix.hpp), named BM_add<Path>/mixed:65536 and so on, and with one class of operand
// at a time beside normal ones (BM_add<Path>/denormal:65536, zero, infinity, nan); their time over
// the same operation's with 65536 normal operands is the cost of such operands. BM_addChain and
// the others named ...Chain time the same operations as a chain of dependent results: latency,
// where the loops above time throughput. Medians of five in one run:
//   soft_path_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
//                   --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "bench/kernel_chains.hpp"
#include "float/engine.hpp"
#include "float/soft_path.hpp"
#include "float/x87_path.hpp"
#include "float/operand_source.hpp"
#include "perf/operand_mix.hpp"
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

// Latency: each result picks the next operand pair through its sign (the next pair, or the one
// after it for a negative result), so that every operation waits for the one before, as in the
// kernel's chain; the same construction on both paths.
template <class Path, class Operation>
void chainLoop(benchmark::State& state, Shape left, Shape right, Operation operation) {
  prepareBothPaths();
  const auto operandCount = static_cast<std::size_t>(state.range(0));
  const auto a = operands<Path>(1, left, operandCount + 2);
  const auto b = operands<Path>(2, right, operandCount + 2);
  for (auto _ : state) {
    std::size_t next = 0;
    for (std::size_t i = 0; i < operandCount; ++i) next = i + 1 + static_cast<std::size_t>(Path::isNegative(operation(a[next], b[next])));
    benchmark::DoNotOptimize(next);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * operandCount));
  state.counters["ns_per_op"] = benchmark::Counter(static_cast<double>(state.iterations() * operandCount),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// An operation's throughput loop, BM_name, and its latency chain, BM_nameChain, over the same
// operands: x and y, each of its shape.
#define CALCMETER_OPERATION(name, left, right, expression)                                              \
  template <class Path>                                                                                  \
  void BM_##name(benchmark::State& state) {                                                              \
    binaryLoop<Path>(state, left, right, [](const auto& x, [[maybe_unused]] const auto& y) { return expression; }); \
  }                                                                                                      \
  template <class Path>                                                                                  \
  void BM_##name##Chain(benchmark::State& state) {                                                       \
    chainLoop<Path>(state, left, right, [](const auto& x, [[maybe_unused]] const auto& y) { return expression; });  \
  }

CALCMETER_OPERATION(add, Shape::general, Shape::general, Path::add(x, y))
CALCMETER_OPERATION(subtract, Shape::general, Shape::general, Path::subtract(x, y))
CALCMETER_OPERATION(multiply, Shape::general, Shape::general, Path::multiply(x, y))
CALCMETER_OPERATION(divide, Shape::general, Shape::general, Path::divide(x, y))
CALCMETER_OPERATION(squareRoot, Shape::positive, Shape::positive, Path::squareRoot(x))
CALCMETER_OPERATION(yLog2X, Shape::general, Shape::logArgument, Path::yLog2X(x, y))
CALCMETER_OPERATION(twoToXMinus1, Shape::exponentPart, Shape::exponentPart, Path::twoToXMinus1(x))

// The whole kernel: 199 steps of the two chains and the two derived values, without the screen.
template <class Path>
void BM_kernel(benchmark::State& state) {
  prepareBothPaths();
  for (auto _ : state) {
    for (std::int16_t k = 2; k <= 200; ++k) benchmark::DoNotOptimize(kernelStep<Path>(k));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

// The mixed regime, or one class of operand beside normal ones: 65536 pairs, unpredictable.
enum class Mix { mixed, denormal, zero, infinity, nan };

template <class Path, MixedOperation operation>
typename Path::Real mixedOperation(const typename Path::Real& a, const typename Path::Real& b) {
  switch (operation) {
    case MixedOperation::add: return Path::add(a, b);
    case MixedOperation::subtract: return Path::subtract(a, b);
    case MixedOperation::multiply: return Path::multiply(a, b);
    case MixedOperation::divide: return Path::divide(a, b);
    case MixedOperation::squareRoot: return Path::squareRoot(a);
  }
  return a;
}

template <class Path, MixedOperation operation>
void mixedLoop(benchmark::State& state, Mix mix) {
  prepareBothPaths();
  constexpr std::size_t count = unpredictable;
  const auto pairs = mix == Mix::mixed ? mixedPairs(operation, count)
                                       : classPairs(operation, static_cast<OperandClass>(static_cast<int>(mix)), count);
  std::vector<typename Path::Real> a(count);
  std::vector<typename Path::Real> b(count);
  for (std::size_t i = 0; i < count; ++i) {
    a[i] = Path::fromExtended(pairs[i].first);
    b[i] = Path::fromExtended(pairs[i].second);
  }
  std::vector<typename Path::Real> r(count);
  for (auto _ : state) {
    for (std::size_t i = 0; i < count; ++i) r[i] = mixedOperation<Path, operation>(a[i], b[i]);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * count));
  state.counters["ns_per_op"] = benchmark::Counter(static_cast<double>(state.iterations() * count),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

template <class Path, MixedOperation operation>
void registerMixed(const char* operationName, const char* pathName) {
  static constexpr std::array<std::pair<Mix, const char*>, 5> mixes{
      {{Mix::mixed, "mixed"}, {Mix::denormal, "denormal"}, {Mix::zero, "zero"}, {Mix::infinity, "infinity"}, {Mix::nan, "nan"}}};
  for (const auto& [mix, mixName] : mixes) {
    const std::string name = std::string("BM_") + operationName + "<" + pathName + ">/" + mixName + ":" + std::to_string(unpredictable);
    benchmark::RegisterBenchmark(name.c_str(), mixedLoop<Path, operation>, mix);
  }
}

template <class Path>
void registerMixedOperations(const char* pathName) {
  registerMixed<Path, MixedOperation::add>("add", pathName);
  registerMixed<Path, MixedOperation::subtract>("subtract", pathName);
  registerMixed<Path, MixedOperation::multiply>("multiply", pathName);
  registerMixed<Path, MixedOperation::divide>("divide", pathName);
  registerMixed<Path, MixedOperation::squareRoot>("squareRoot", pathName);
}

[[maybe_unused]] const bool mixedRegistered = [] {
#ifdef CALCMETER_HAS_X87
  registerMixedOperations<X87Path>("X87Path");
#endif
  registerMixedOperations<SoftPath>("SoftPath");
  return true;
}();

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
CALCMETER_BOTH(BM_addChain);
CALCMETER_BOTH(BM_subtractChain);
CALCMETER_BOTH(BM_multiplyChain);
CALCMETER_BOTH(BM_divideChain);
CALCMETER_BOTH(BM_squareRootChain);
CALCMETER_BOTH(BM_yLog2XChain);
CALCMETER_BOTH(BM_twoToXMinus1Chain);
CALCMETER_BOTH_ONCE(BM_kernel);

}  // namespace
}  // namespace calcmeter
