// The kernel's 199 steps on the engine's coprocessor path against the same chains written as bare
// x87 instruction sequences, with no classification checks and no engine around them: the least
// the unit itself has to do. The ratio of the two is the engine's overhead.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

#include "bench/kernel_chains.hpp"
#include "float/engine.hpp"
#include "float/x87_path.hpp"

#ifdef CALCMETER_HAS_X87

namespace {

using namespace calcmeter;

constexpr std::int16_t firstK = 2;
constexpr std::int16_t lastK = 200;

// power(st(0) = base, st(1) = exponent) -> st(0), for a positive base and |z| < 2^63, where one
// FPREM by 1 is complete and FSCALE by a whole part of 0 changes nothing; only the sign of z is
// tested, for the reciprocal the step list takes.
#define CALCMETER_BARE_POWER            \
  "fyl2x\n\t"              /* z        */ \
  "fld %%st(0)\n\t"                       \
  "fabs\n\t"               /* a, z     */ \
  "fld1\n\t"                              \
  "fld %%st(1)\n\t"                       \
  "fprem\n\t"              /* f, 1, a, z */ \
  "fstp %%st(1)\n\t"                      \
  "fld1\n\t"                              \
  "fchs\n\t"                              \
  "fxch\n\t"                              \
  "fscale\n\t"             /* h = f/2, -1, a, z */ \
  "f2xm1\n\t"              /* g, -1, a, z */ \
  "fsubr %%st(1), %%st\n\t" /* -1 - g */  \
  "fstp %%st(1)\n\t"                      \
  "fmul %%st(0), %%st\n\t" /* t = 2^f, a, z */ \
  "fscale\n\t"             /* t * 2^trunc(a) */ \
  "fstp %%st(1)\n\t"                      \
  "fxch\n\t"               /* z, t     */ \
  "fldz\n\t"                              \
  "fcomip %%st(1), %%st\n\t"              \
  "fstp %%st(0)\n\t"       /* t        */ \
  "jbe 1f\n\t"                            \
  "fld1\n\t"                              \
  "fdiv %%st(1), %%st\n\t"                \
  "fstp %%st(1)\n"                        \
  "1:\n\t"

// ln(st(0)) -> st(0): ln 2 * log2 x.
#define CALCMETER_BARE_LN \
  "fldln2\n\t"            \
  "fxch\n\t"              \
  "fyl2x\n\t"

#define CALCMETER_ALL_X87_REGISTERS "st", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)"

// X = (ln((sqrt(K * 1.363577))^0.693))^0.795453 * 2.736584569
double bareFirstChain(std::int16_t k) {
  double x;
  asm volatile(
      "filds %[k]\n\t"
      "fmuls %[rootMultiplier]\n\t"
      "fsqrt\n\t"
      "flds %[firstExponent]\n\t"
      "fxch\n\t" CALCMETER_BARE_POWER CALCMETER_BARE_LN
      "flds %[secondExponent]\n\t"
      "fxch\n\t" CALCMETER_BARE_POWER
      "fmull %[finalMultiplier]\n\t"
      "fstpl %[x]"
      : [x] "=m"(x)
      : [k] "m"(k), [rootMultiplier] "m"(kernel::rootMultiplier), [firstExponent] "m"(kernel::firstExponent),
        [secondExponent] "m"(kernel::secondExponent), [finalMultiplier] "m"(kernel::finalMultiplier)
      : "cc", CALCMETER_ALL_X87_REGISTERS);
  return x;
}

// Y = ln(K * X) / 1.49751 + ln(K / X) * 3.6854 + ln(X) / 0.6347
double bareSecondChain(std::int16_t k, double x) {
  double y;
  asm volatile(
      "filds %[k]\n\t"
      "fmull %[x]\n\t" CALCMETER_BARE_LN
      "fdivs %[productDivisor]\n\t"
      "filds %[k]\n\t"
      "fdivl %[x]\n\t" CALCMETER_BARE_LN
      "fmuls %[quotientMultiplier]\n\t"
      "faddp\n\t"
      "fldl %[x]\n\t" CALCMETER_BARE_LN
      "fdivs %[logDivisor]\n\t"
      "faddp\n\t"
      "fstpl %[y]"
      : [y] "=m"(y)
      : [k] "m"(k), [x] "m"(x), [productDivisor] "m"(kernel::productDivisor),
        [quotientMultiplier] "m"(kernel::quotientMultiplier), [logDivisor] "m"(kernel::logDivisor)
      : "cc", CALCMETER_ALL_X87_REGISTERS);
  return y;
}

double bareTest2(double x) {
  double v;
  asm volatile("fldl %[x]\n\tfmuls %[m]\n\tfstpl %[v]"
               : [v] "=m"(v)
               : [x] "m"(x), [m] "m"(kernel::test2Multiplier)
               : CALCMETER_ALL_X87_REGISTERS);
  return v;
}

double bareTest4(double y) {
  double v;
  asm volatile("fldl %[y]\n\tfdivs %[d]\n\tfstpl %[v]"
               : [v] "=m"(v)
               : [y] "m"(y), [d] "m"(kernel::test4Divisor)
               : CALCMETER_ALL_X87_REGISTERS);
  return v;
}

#undef CALCMETER_BARE_POWER
#undef CALCMETER_BARE_LN
#undef CALCMETER_ALL_X87_REGISTERS

KernelValues bareKernelStep(std::int16_t k) {
  KernelValues v{};
  v.x = bareFirstChain(k);
  v.y = bareSecondChain(k, v.x);
  v.test2 = bareTest2(v.x);
  v.test4 = bareTest4(v.y);
  return v;
}

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The engine under its run's settings, once; then whether both versions give the same doubles
// for every K, so that the two measure the same work.
bool prepared() {
  static const bool same = [] {
    prepareEnginePath(EnginePath::coprocessor);
    resetEngine();
    for (std::int16_t k = firstK; k <= lastK; ++k) {
      const KernelValues engine = kernelStep<X87Path>(k);
      const KernelValues bare = bareKernelStep(k);
      if (!sameBits(engine.x, bare.x) || !sameBits(engine.test2, bare.test2) || !sameBits(engine.y, bare.y) ||
          !sameBits(engine.test4, bare.test4)) {
        return false;
      }
    }
    return true;
  }();
  return same;
}

template <KernelValues (*step)(std::int16_t)>
void runKernel(benchmark::State& state) {
  if (!prepared()) {
    state.SkipWithError("the engine and the bare sequences give different doubles");
    return;
  }
  resetEngine();
  for (auto _ : state) {
    for (std::int16_t k = firstK; k <= lastK; ++k) {
      KernelValues v = step(k);
      benchmark::DoNotOptimize(v);
    }
  }
  state.SetItemsProcessed(state.iterations() * (lastK - firstK + 1));
}

void engineKernel(benchmark::State& state) { runKernel<kernelStep<X87Path>>(state); }
void bareKernel(benchmark::State& state) { runKernel<bareKernelStep>(state); }

BENCHMARK(engineKernel);
BENCHMARK(bareKernel);

}  // namespace

#endif
