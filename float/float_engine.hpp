#pragma once
// FloatEngine: the engine as code that is not hot sees it. Each operation takes and gives
// Extended values and runs on the path chosen at start. The kernel chains instead are templates
// over the path type, so that consecutive operations compile to consecutive instructions.
#include <cstdint>

#include "float/comparison.hpp"
#include "float/engine.hpp"
#include "float/extended.hpp"
#include "float/soft_path.hpp"
#include "float/x87_path.hpp"

namespace calcmeter {

class FloatEngine {
 public:
  // Calls body with a value of the path type in use (X87Path{} or SoftPath{}), so generic code
  // can name it.
  template <class Body>
  static decltype(auto) onPath(Body&& body) {
#ifdef CALCMETER_HAS_X87
    if (enginePath() == EnginePath::coprocessor) return body(X87Path{});
#endif
    return body(SoftPath{});
  }

  static Extended loadSingle(float v) {
    return onPath([&](auto p) { return p.toExtended(p.loadSingle(v)); });
  }
  static Extended loadDouble(double v) {
    return onPath([&](auto p) { return p.toExtended(p.loadDouble(v)); });
  }
  static Extended loadInteger(std::int16_t v) {
    return onPath([&](auto p) { return p.toExtended(p.loadInteger(v)); });
  }
  static float storeSingle(Extended x) {
    return onPath([&](auto p) { return p.storeSingle(p.fromExtended(x)); });
  }
  static double storeDouble(Extended x) {
    return onPath([&](auto p) { return p.storeDouble(p.fromExtended(x)); });
  }
  static Extended add(Extended a, Extended b) { return binary(a, b, [](auto p, auto x, auto y) { return p.add(x, y); }); }
  static Extended subtract(Extended a, Extended b) {
    return binary(a, b, [](auto p, auto x, auto y) { return p.subtract(x, y); });
  }
  static Extended multiply(Extended a, Extended b) {
    return binary(a, b, [](auto p, auto x, auto y) { return p.multiply(x, y); });
  }
  static Extended divide(Extended a, Extended b) {
    return binary(a, b, [](auto p, auto x, auto y) { return p.divide(x, y); });
  }
  static Extended power(Extended base, Extended exponent) {
    return binary(base, exponent, [](auto p, auto x, auto y) { return p.power(x, y); });
  }
  static Extended squareRoot(Extended x) { return unary(x, [](auto p, auto v) { return p.squareRoot(v); }); }
  static Extended naturalLog(Extended x) { return unary(x, [](auto p, auto v) { return p.naturalLog(v); }); }
  static Extended floorOf(Extended x) { return unary(x, [](auto p, auto v) { return p.floorOf(v); }); }
  static std::int16_t roundToInteger(Extended x) {
    return onPath([&](auto p) { return p.roundToInteger(p.fromExtended(x)); });
  }
  static Comparison compare(Extended a, Extended b) {
    return onPath([&](auto p) { return p.compare(p.fromExtended(a), p.fromExtended(b)); });
  }

 private:
  template <class Operation>
  static Extended unary(Extended x, Operation operation) {
    return onPath([&](auto p) { return p.toExtended(operation(p, p.fromExtended(x))); });
  }
  template <class Operation>
  static Extended binary(Extended a, Extended b, Operation operation) {
    return onPath([&](auto p) { return p.toExtended(operation(p, p.fromExtended(a), p.fromExtended(b))); });
  }
};

}  // namespace calcmeter
