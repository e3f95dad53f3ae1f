#pragma once
// The cases of a two-operand operation where an operand is a zero, an infinity or a NaN, looked up
// by both operands' classes at once. The result is then one of the operands (a zero and an
// infinity are each the same value wherever they come from) with a sign by a rule, and the
// classes alone decide the flags but for two: a signalling NaN, and infinities of opposite signs
// meeting in a sum. One table load and selections take the place of a chain of tests on the
// classes, which guesses wrong at almost every test when the classes are mixed.
#include <array>
#include <cstddef>
#include <cstdint>

#include "float/soft_bits.hpp"
#include "float/soft_real.hpp"
#include "float/soft_state.hpp"

namespace calcmeter::soft {

// Where the result's sign comes from: the operand's own; the operation's (the sign of a product,
// the second addend's in a sum); or both the first operand's and the operation's (a sum of zeros
// is negative only when both addends are).
enum class PairSign : std::uint8_t { own, operation, firstAndOperation };

struct PairCase {
  bool second = false;                // the result is the second operand
  bool quietNaN = false;              // the first or the second operand, by the NaN rule
  PairSign sign = PairSign::own;
  bool invalidIfSignsDiffer = false;  // infinities meeting in a sum
  std::uint16_t flags = 0;            // raised by the classes: the denormal flag, trapped conditions
};

// A case packed in one word, read with one load and taken apart in registers (a record of bytes
// went to the stack and back, a wait on every result).
using PairCode = std::uint32_t;
namespace pairBit {
inline constexpr PairCode second = 1;
inline constexpr PairCode quietNaN = 2;
inline constexpr PairCode ownSign = 4;
inline constexpr PairCode operationSign = 8;
inline constexpr PairCode firstAndOperationSign = 16;
inline constexpr PairCode invalidIfSignsDiffer = 32;
inline constexpr int flagsShift = 16;
}  // namespace pairBit

constexpr PairCode encode(const PairCase& c) {
  return (c.second ? pairBit::second : 0) | (c.quietNaN ? pairBit::quietNaN : 0) |
         (c.sign == PairSign::own ? pairBit::ownSign : 0) | (c.sign == PairSign::operation ? pairBit::operationSign : 0) |
         (c.sign == PairSign::firstAndOperation ? pairBit::firstAndOperationSign : 0) |
         (c.invalidIfSignsDiffer ? pairBit::invalidIfSignsDiffer : 0) | (PairCode{c.flags} << pairBit::flagsShift);
}

inline constexpr int pairClasses = 8;  // above every SoftClass
using PairTable = std::array<PairCode, pairClasses * pairClasses>;

constexpr std::size_t pairIndex(SoftClass a, SoftClass b) {
  return static_cast<std::size_t>(a) * pairClasses + static_cast<std::size_t>(b);
}


// The denormal flag, which the classes raise unless a NaN-like operand comes first.
constexpr std::uint16_t denormalFlag(SoftClass a, SoftClass b) {
  return a == SoftClass::denormal || b == SoftClass::denormal ? softFlag::denormal : std::uint16_t{0};
}

// The table of an operation from its rule, a function of two classes that are neither NaN-like
// nor both finite (those pairs compute). A NaN-like operand passes a NaN on, and an unsupported
// encoding is an invalid operation.
template <class Rule>
constexpr PairTable pairTable(Rule rule) {
  constexpr std::array classes{SoftClass::zero,     SoftClass::normal, SoftClass::denormal,
                               SoftClass::infinity, SoftClass::nan,    SoftClass::unsupported};
  PairTable table{};
  for (const SoftClass a : classes) {
    for (const SoftClass b : classes) {
      const bool unsupported = a == SoftClass::unsupported || b == SoftClass::unsupported;
      if (isNaNLike(a) || isNaNLike(b)) {
        table[pairIndex(a, b)] = encode({false, true, PairSign::own, false, unsupported ? softFlag::invalid : std::uint16_t{0}});
      } else if (!(isNonZeroFinite(a) && isNonZeroFinite(b))) {
        table[pairIndex(a, b)] = encode(rule(a, b));
      }
    }
  }
  return table;
}

// Both operands normal, by one test: two tests guess wrong twice as often on mixed classes.
// (soft_path_bench BM_multiply/mixed:65536: 25.0 -> 19.5 ns in one process, where two tests were.)
inline bool bothNormal(const SoftReal& a, const SoftReal& b) {
  const auto offset = [](const SoftReal& x) { return static_cast<unsigned>(x.kind) ^ static_cast<unsigned>(SoftClass::normal); };
  return (offset(a) | offset(b)) == 0;
}

// Both operands finite: the operation computes. As neither is then a zero, an infinity or a
// NaN-like, a pair that is not two normal numbers holds a denormal.
inline bool bothFinite(const SoftReal& a, const SoftReal& b) {
  static_assert(static_cast<int>(SoftClass::denormal) == static_cast<int>(SoftClass::normal) + 1);
  const auto offset = [](const SoftReal& x) { return static_cast<unsigned>(x.kind) - static_cast<unsigned>(SoftClass::normal); };
  return (offset(a) | offset(b)) < 2;
}

// propagateNaN's rule in operations on the bits, not in conditions, for the pairs of classes,
// whose order is as good as random: whether the NaN-like operands make an invalid operation (a
// signalling NaN or an unsupported encoding does), and whether the second operand passes on (the
// first is no NaN, or both are and the second's significand is larger, or the same with the first
// negative).
inline bool nanSignalsInvalid(const SoftReal& a, const SoftReal& b) {
  const auto signalling = [](const SoftReal& x) {
    return static_cast<unsigned>(x.kind == SoftClass::nan) & static_cast<unsigned>((x.significand & quietBit) == 0);
  };
  return (signalling(a) | signalling(b) | static_cast<unsigned>(a.kind == SoftClass::unsupported) |
          static_cast<unsigned>(b.kind == SoftClass::unsupported)) != 0;
}
inline bool nanTakesSecond(const SoftReal& a, const SoftReal& b) {
  return (a.kind != SoftClass::nan) |
         ((b.kind == SoftClass::nan) & ((b.significand > a.significand) | ((b.significand == a.significand) & a.negative)));
}

// What the case raises with these operands.
inline std::uint16_t pairFlags(PairCode c, const SoftReal& a, const SoftReal& b, bool signsDiffer) {
  const bool nanInvalid = nanSignalsInvalid(a, b);
  const bool invalid = (((c & pairBit::quietNaN) != 0) & nanInvalid) | (((c & pairBit::invalidIfSignsDiffer) != 0) & signsDiffer);
  return static_cast<std::uint16_t>((c >> pairBit::flagsShift) | (invalid ? softFlag::invalid : 0));
}

// The case's result, the operand and the sign chosen by masks: which case comes is as good as
// random. (soft_packed_bench's mixed operands over the unit, medians of 7 processes, against the
// operand chosen by its address, which kept both in memory: multiply 4.55 -> 4.44 and its latency
// 1.84 -> 1.79, add 5.59 -> 5.40 and 2.27 -> 2.14.)
inline SoftReal pairResult(PairCode c, const SoftReal& a, const SoftReal& b, bool operationNegative) {
  const bool nanSecond = nanTakesSecond(a, b);
  const bool second = ((c & pairBit::second) != 0) | (((c & pairBit::quietNaN) != 0) & nanSecond);
  SoftReal r = choose(second, b, a);
  const PairCode operationSign = pairBit::operationSign | (a.negative ? pairBit::firstAndOperationSign : 0);
  const PairCode sign = (r.negative ? pairBit::ownSign : 0) | (operationNegative ? operationSign : 0);
  r.negative = (sign & c) != 0;
  return r;
}

}  // namespace calcmeter::soft
