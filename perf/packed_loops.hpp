#pragma once
// Loops over the engine's operations taken and given in the 10-byte form: the operands in memory
// as the unit keeps them (Extended, or the bits of a single or a double), the result stored to
// memory in the same way. They are templates over an adapter, a struct with one static function
// per form, each reading its operands by reference and writing its result through a reference:
//     add, subtract, multiply, divide   (const Extended&, const Extended&, Extended&)
//     squareRoot                        (const Extended&, Extended&)
//     loadSingle, loadDouble            (const std::uint32_t& or std::uint64_t&, Extended&)
//     storeSingle, storeDouble          (const Extended&, std::uint32_t& or std::uint64_t&)
//     loadStore, where the adapter has it: the 10-byte value loaded and stored back alone
// and a name (`static constexpr const char* name`), so that any implementation of the format can
// be measured with the same loops and operands in the same process (perf/packed_paths.hpp holds
// the unit's and the emulation's).
//
// Throughput: every operation reads operands of its own, so that the processor overlaps them.
// Latency: every operation's operands are read at an address that depends on the previous
// result: index i + (low word of the result AND z), z a zero the compiler cannot see. The chain
// runs through the whole form on every path (the result in memory, its low word read back, the
// next operands' load, their conversion, the operation) and adds one AND and one address addition
// to it, the same on every path; the operands' values are the throughput loop's, so the chain
// stays in its regime (a chain through the values themselves would drift out of range, or into
// other classes of operand). A result stored by the unit reaches the low word's load through the
// store-to-load forwarding of its 10-byte store, part of the unit's own cost of this form.
//
// Regimes: 4096 normal operands cycled, which the branch predictors learn; 65536, which they
// cannot; 65536 from the mixed regime: normals with denormals, zeros, infinities and quiet NaNs
// (perf/operand_mix.hpp), for the loads and stores the same classes in the single and double
// formats (a denormal store is a value in the narrower format's denormal range); and 65536 with
// one of those classes, each class's cost alone: pairs of normals and that class in random order,
// at least one of that class, for the two-operand operations, operands all of that class for the
// others. No operand raises a trapped condition (invalid operation, division by zero, overflow).
#include <array>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "float/extended.hpp"
#include "float/operand_source.hpp"
#include "perf/operand_mix.hpp"

namespace calcmeter::packed {

enum class Form { add, subtract, multiply, divide, squareRoot, loadSingle, loadDouble, storeSingle, storeDouble, loadStore };
enum class Regime { repeating, unpredictable, mixed, denormal, zero, infinity, nan };

struct FormName {
  Form form;
  const char* name;
};
inline constexpr std::array<FormName, 10> forms{{{Form::add, "add"},
                                                 {Form::subtract, "subtract"},
                                                 {Form::multiply, "multiply"},
                                                 {Form::divide, "divide"},
                                                 {Form::squareRoot, "squareRoot"},
                                                 {Form::loadSingle, "loadSingle"},
                                                 {Form::loadDouble, "loadDouble"},
                                                 {Form::storeSingle, "storeSingle"},
                                                 {Form::storeDouble, "storeDouble"},
                                                 {Form::loadStore, "loadStore"}}};

// The regimes as the benchmarks name them: /operands:4096, /operands:65536, /mixed:65536, and
// /denormal:65536, /zero:65536, /infinity:65536, /nan:65536.
struct RegimeName {
  Regime regime;
  const char* suffix;
  std::size_t count;
};
inline constexpr std::array<RegimeName, 7> regimes{{{Regime::repeating, "operands:4096", 4096},
                                                    {Regime::unpredictable, "operands:65536", 65536},
                                                    {Regime::mixed, "mixed:65536", 65536},
                                                    {Regime::denormal, "denormal:65536", 65536},
                                                    {Regime::zero, "zero:65536", 65536},
                                                    {Regime::infinity, "infinity:65536", 65536},
                                                    {Regime::nan, "nan:65536", 65536}}};

// How the regime draws its operands' classes.
inline ClassDraw classDrawOf(Regime regime) {
  switch (regime) {
    case Regime::repeating:
    case Regime::unpredictable: return {};
    case Regime::mixed: return {ClassDraw::Kind::mixed};
    case Regime::denormal: return {ClassDraw::Kind::one, OperandClass::denormal};
    case Regime::zero: return {ClassDraw::Kind::one, OperandClass::zero};
    case Regime::infinity: return {ClassDraw::Kind::one, OperandClass::infinity};
    case Regime::nan: return {ClassDraw::Kind::one, OperandClass::nan};
  }
  return {};
}

// A binary operation's operands side by side, so that one address reaches both.
struct OperandPair {
  Extended left;
  Extended right;
};

constexpr bool isBinary(Form form) {
  return form == Form::add || form == Form::subtract || form == Form::multiply || form == Form::divide;
}

template <Form form>
using InputOf = std::conditional_t<isBinary(form), OperandPair,
                                   std::conditional_t<form == Form::loadSingle, std::uint32_t,
                                                      std::conditional_t<form == Form::loadDouble, std::uint64_t, Extended>>>;
template <Form form>
using OutputOf = std::conditional_t<form == Form::storeSingle, std::uint32_t,
                                    std::conditional_t<form == Form::storeDouble, std::uint64_t, Extended>>;

// Whether the adapter measures the form: every one has the operations; loadStore is optional.
template <class Adapter, Form form>
constexpr bool hasForm() {
  if constexpr (form == Form::loadStore) {
    return requires(const Extended& x, Extended& r) { Adapter::loadStore(x, r); };
  } else {
    return true;
  }
}

template <class Adapter, Form form>
inline void apply(const InputOf<form>& x, OutputOf<form>& r) {
  if constexpr (form == Form::add) Adapter::add(x.left, x.right, r);
  else if constexpr (form == Form::subtract) Adapter::subtract(x.left, x.right, r);
  else if constexpr (form == Form::multiply) Adapter::multiply(x.left, x.right, r);
  else if constexpr (form == Form::divide) Adapter::divide(x.left, x.right, r);
  else if constexpr (form == Form::squareRoot) Adapter::squareRoot(x, r);
  else if constexpr (form == Form::loadSingle) Adapter::loadSingle(x, r);
  else if constexpr (form == Form::loadDouble) Adapter::loadDouble(x, r);
  else if constexpr (form == Form::storeSingle) Adapter::storeSingle(x, r);
  else if constexpr (form == Form::storeDouble) Adapter::storeDouble(x, r);
  else Adapter::loadStore(x, r);
}

template <class Adapter, Form form>
void independent(const std::vector<InputOf<form>>& in, std::vector<OutputOf<form>>& out) {
  for (std::size_t i = 0; i < in.size(); ++i) apply<Adapter, form>(in[i], out[i]);
}

inline std::uint64_t lowWord(const Extended& x) { return x.significand; }
inline std::uint64_t lowWord(std::uint64_t x) { return x; }

template <class Adapter, Form form>
void chained(const std::vector<InputOf<form>>& in, std::vector<OutputOf<form>>& out) {
  std::uint64_t zero = 0;
  asm("" : "+r"(zero));  // still 0, but no longer known to be
  std::size_t link = 0;
  for (std::size_t i = 0; i < in.size(); ++i) {
    apply<Adapter, form>(in[i + link], out[i]);
    link = static_cast<std::size_t>(lowWord(out[i]) & zero);
  }
}

// Operands, the same for every adapter (fixed seeds).
namespace operands {

inline std::uint16_t randomSign(OperandSource& s) { return s.chance(2) ? 0x8000 : 0; }

// A normal extended value with an exponent within 2^+-30, as the kernel's values are.
inline Extended normal(OperandSource& s, bool positive = false) { return normalOperand(s, positive ? std::uint16_t{0} : randomSign(s)); }

// An IEEE format's bit layout, for the loads' operands and the stores' results.
struct IeeeFormat {
  int fractionBits;
  int exponentBits;
  int bias;
  std::uint64_t maxField;
};
inline constexpr IeeeFormat single{23, 8, 127, 0xFF};
inline constexpr IeeeFormat doubleFormat{52, 11, 1023, 0x7FF};

// The bits of a value of the format, of the class the draw gives: a normal one anywhere in its
// range, a denormal, a zero, an infinity or a quiet NaN.
inline std::uint64_t ieeeBits(OperandSource& s, IeeeFormat f, ClassDraw draw) {
  const std::uint64_t fractionMask = (std::uint64_t{1} << f.fractionBits) - 1;
  const std::uint64_t sign = static_cast<std::uint64_t>(s.chance(2)) << (f.fractionBits + f.exponentBits);
  const std::uint64_t fraction = s.bits() & fractionMask;
  const std::uint64_t top = std::uint64_t{1} << (f.fractionBits - 1);
  const auto field = [&](std::uint64_t e) { return e << f.fractionBits; };
  switch (draw.next(s)) {
    case OperandClass::denormal: return sign | (fraction | 1);
    case OperandClass::zero: return sign;
    case OperandClass::infinity: return sign | field(f.maxField);
    case OperandClass::nan: return sign | field(f.maxField) | top | fraction;
    case OperandClass::normal: break;
  }
  return sign | field(static_cast<std::uint64_t>(s.between(1, static_cast<int>(f.maxField) - 1))) | fraction;
}

// An extended value to store to the format, of the class the draw gives: a normal one within
// 2^+-30, one in the format's denormal range, a zero, an infinity or a quiet NaN.
inline Extended toStore(OperandSource& s, IeeeFormat f, ClassDraw draw) {
  const std::uint16_t sign = randomSign(s);
  const std::uint64_t sig = (std::uint64_t{1} << 63) | (s.bits() >> 1);
  switch (draw.next(s)) {
    case OperandClass::denormal: {
      // Below 2^(1 - bias) and at least 2^(1 - bias - fractionBits): a denormal of the format.
      const int e = 1 - f.bias - s.between(1, f.fractionBits);
      return {sig, static_cast<std::uint16_t>(sign | (Extended::exponentBias + e))};
    }
    case OperandClass::zero: return {0, sign};
    case OperandClass::infinity: return {std::uint64_t{1} << 63, static_cast<std::uint16_t>(sign | 0x7FFF)};
    case OperandClass::nan: return {(std::uint64_t{3} << 62) | (s.bits() >> 2), static_cast<std::uint16_t>(sign | 0x7FFF)};
    case OperandClass::normal: break;
  }
  return {sig, static_cast<std::uint16_t>(sign | (Extended::exponentBias + s.between(-30, 30)))};
}

inline MixedOperation mixedOperationOf(Form form) {
  switch (form) {
    case Form::add: return MixedOperation::add;
    case Form::subtract: return MixedOperation::subtract;
    case Form::multiply: return MixedOperation::multiply;
    case Form::divide: return MixedOperation::divide;
    default: return MixedOperation::squareRoot;
  }
}

}  // namespace operands

template <Form form>
std::vector<InputOf<form>> operandsFor(Regime regime, std::size_t count) {
  const ClassDraw draw = classDrawOf(regime);
  OperandSource s(11);
  std::vector<InputOf<form>> in;
  in.reserve(count);
  if constexpr (isBinary(form) || form == Form::squareRoot) {
    if (draw.kind != ClassDraw::Kind::normal) {
      const MixedOperation operation = operands::mixedOperationOf(form);
      const auto pairs = draw.kind == ClassDraw::Kind::mixed ? mixedPairs(operation, count) : classPairs(operation, draw.only, count);
      for (const auto& [a, b] : pairs) {
        if constexpr (isBinary(form)) in.push_back({a, b});
        else in.push_back(a);
      }
      return in;
    }
  }
  while (in.size() < count) {
    if constexpr (isBinary(form)) in.push_back({operands::normal(s), operands::normal(s)});
    else if constexpr (form == Form::squareRoot) in.push_back(operands::normal(s, true));
    else if constexpr (form == Form::loadSingle) in.push_back(static_cast<std::uint32_t>(operands::ieeeBits(s, operands::single, draw)));
    else if constexpr (form == Form::loadDouble) in.push_back(operands::ieeeBits(s, operands::doubleFormat, draw));
    else if constexpr (form == Form::storeSingle) in.push_back(operands::toStore(s, operands::single, draw));
    else if constexpr (form == Form::storeDouble) in.push_back(operands::toStore(s, operands::doubleFormat, draw));
    else in.push_back(drawnOperand(s, draw));
  }
  return in;
}

}  // namespace calcmeter::packed
