#pragma once
// One case of an engine operation on one path, with the error it raised caught: what the two
// paths are compared by. The reset puts the path back into its start state after an error (its
// sticky flags cleared); by default the engine's own.
#include <bit>
#include <cstdint>
#include <type_traits>

#include "float/engine.hpp"
#include "float/extended.hpp"
#include "float/path_cases.hpp"
#include "float/soft_operations.hpp"
#include "float/soft_state.hpp"
#include "float/soft_path.hpp"
#include "runtime/error_landing.hpp"

namespace calcmeter {

struct Outcome {
  int error = 0;           // the run-time error number, 0 for none
  Extended value{};        // the operations that give an Extended
  std::uint64_t bits = 0;  // stores, integer rounding, comparison

  bool operator==(const Outcome&) const = default;
};

template <class Path>
void resetPath() {
  if constexpr (std::is_same_v<Path, SoftPath>) {
    softReset();
  } else {
    resetEngine();
  }
}

template <class Path, class Reset = void (*)()>
Outcome runOperation(PathOperation op, Extended a, Extended b, Reset reset = resetPath<Path>) {
  Outcome out;
  const auto caught = catchRunTimeErrors([&] {
    using P = Path;
    using Op = PathOperation;
    const auto x = P::fromExtended(a);
    const auto y = P::fromExtended(b);
    switch (op) {
      case Op::add: out.value = P::toExtended(P::add(x, y)); break;
      case Op::subtract: out.value = P::toExtended(P::subtract(x, y)); break;
      case Op::multiply: out.value = P::toExtended(P::multiply(x, y)); break;
      case Op::divide: out.value = P::toExtended(P::divide(x, y)); break;
      case Op::squareRoot: out.value = P::toExtended(P::squareRoot(x)); break;
      case Op::floorOf: out.value = P::toExtended(P::floorOf(x)); break;
      case Op::roundToWhole: out.value = P::toExtended(P::roundToWhole(x)); break;
      case Op::partialRemainder: out.value = P::toExtended(P::partialRemainder(x, y)); break;
      case Op::scale: out.value = P::toExtended(P::scale(x, y)); break;
      case Op::roundToInteger: out.bits = static_cast<std::uint16_t>(P::roundToInteger(x)); break;
      case Op::compare: out.bits = static_cast<std::uint64_t>(P::compare(x, y)); break;
      case Op::storeSingle: out.bits = std::bit_cast<std::uint32_t>(P::storeSingle(x)); break;
      case Op::storeDouble: out.bits = std::bit_cast<std::uint64_t>(P::storeDouble(x)); break;
      case Op::loadSingle:
        out.value = P::toExtended(P::loadSingle(std::bit_cast<float>(static_cast<std::uint32_t>(a.significand))));
        break;
      case Op::loadDouble: out.value = P::toExtended(P::loadDouble(std::bit_cast<double>(a.significand))); break;
      case Op::yLog2X: out.value = P::toExtended(P::yLog2X(x, y)); break;
      case Op::twoToXMinus1: out.value = P::toExtended(P::twoToXMinus1(x)); break;
      case Op::naturalLog: out.value = P::toExtended(P::naturalLog(x)); break;
      case Op::power: out.value = P::toExtended(P::power(x, y)); break;
    }
  });
  if (caught) {
    out = Outcome{};
    out.error = caught->code & 0xFF;
    reset();
  }
  return out;
}

}  // namespace calcmeter
