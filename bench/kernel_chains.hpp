#pragma once
// The benchmark's two chains for one K, written once over the engine path so that both paths run
// the same operations. Each chain is computed in the engine's extended precision and rounded once,
// when its value is stored as a double; rounding after every step would change the last bit of
// some values.
#include <cstdint>

namespace calcmeter {

struct KernelValues {
  double x;      // Test 1
  double test2;  // X * 7.874
  double y;      // Test 3
  double test4;  // Y / 4.745
};

// The constants as the program stores them: most as singles, one as a double.
namespace kernel {
inline constexpr float rootMultiplier = 1.363577f;
inline constexpr float firstExponent = 0.693f;
inline constexpr float secondExponent = 0.795453f;
inline constexpr double finalMultiplier = 2.736584569;
inline constexpr float productDivisor = 1.49751f;
inline constexpr float quotientMultiplier = 3.6854f;
inline constexpr float logDivisor = 0.6347f;
inline constexpr float test2Multiplier = 7.874f;
inline constexpr float test4Divisor = 4.745f;
}  // namespace kernel

// X = (ln((sqrt(K * 1.363577))^0.693))^0.795453 * 2.736584569
template <class Path>
double firstChain(std::int16_t k) {
  using P = Path;
  auto r = P::multiply(P::loadInteger(k), P::loadSingle(kernel::rootMultiplier));
  r = P::squareRoot(r);
  r = P::power(r, P::loadSingle(kernel::firstExponent));
  r = P::naturalLog(r);
  r = P::power(r, P::loadSingle(kernel::secondExponent));
  r = P::multiply(r, P::loadDouble(kernel::finalMultiplier));
  return P::storeDouble(r);
}

// Y = ln(K * X) / 1.49751 + ln(K / X) * 3.6854 + ln(X) / 0.6347, left to right.
template <class Path>
double secondChain(std::int16_t k, double x) {
  using P = Path;
  const auto first = P::divide(P::naturalLog(P::multiply(P::loadInteger(k), P::loadDouble(x))),
                               P::loadSingle(kernel::productDivisor));
  const auto second = P::multiply(P::naturalLog(P::divide(P::loadInteger(k), P::loadDouble(x))),
                                  P::loadSingle(kernel::quotientMultiplier));
  const auto sum = P::add(first, second);
  const auto third = P::divide(P::naturalLog(P::loadDouble(x)), P::loadSingle(kernel::logDivisor));
  return P::storeDouble(P::add(sum, third));
}

template <class Path>
double test2Value(double x) {
  return Path::storeDouble(Path::multiply(Path::loadDouble(x), Path::loadSingle(kernel::test2Multiplier)));
}

template <class Path>
double test4Value(double y) {
  return Path::storeDouble(Path::divide(Path::loadDouble(y), Path::loadSingle(kernel::test4Divisor)));
}

// The kernel's values for four K as the screen shows them (the free format's items), computed by
// the precision rule: extended intermediates, one rounding to double on each store.
struct KernelReference {
  std::int16_t k;
  const char *x, *test2, *y, *test4;
};
inline constexpr KernelReference kernelReferences[] = {
    {2, " 1.180832560419 ", " 9.29787566632506 ", " 2.77768938806888 ", " .585392930466129 "},
    {3, " 1.54685064566453 ", " 12.1799020960771 ", " 4.15338733129291 ", " .875318742142296 "},
    {100, " 4.17983076184931 ", " 32.9119877217525 ", " 17.9845516415148 ", " 3.79021118551529 "},
    {200, " 4.64229177031256 ", " 36.5534057359109 ", " 20.8506149121955 ", " 4.39422874922551 "},
};

template <class Path>
KernelValues kernelStep(std::int16_t k) {
  KernelValues v{};
  v.x = firstChain<Path>(k);
  v.y = secondChain<Path>(k, v.x);
  v.test2 = test2Value<Path>(v.x);
  v.test4 = test4Value<Path>(v.y);
  return v;
}

}  // namespace calcmeter
