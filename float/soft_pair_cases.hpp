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

inline constexpr int pairClasses = 8;  // above every SoftClass
using PairTable = std::array<PairCase, pairClasses * pairClasses>;

constexpr std::size_t pairIndex(SoftClass a, SoftClass b) {
  return static_cast<std::size_t>(a) * pairClasses + static_cast<std::size_t>(b);
}

constexpr bool isNaNLike(SoftClass c) { return c == SoftClass::nan || c == SoftClass::unsupported; }
constexpr bool isFinite(SoftClass c) { return c == SoftClass::normal || c == SoftClass::denormal; }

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
        table[pairIndex(a, b)] = {false, true, PairSign::own, false, unsupported ? softFlag::invalid : std::uint16_t{0}};
      } else if (!(isFinite(a) && isFinite(b))) {
        table[pairIndex(a, b)] = rule(a, b);
      }
    }
  }
  return table;
}

// Both operands normal, by one test: two tests guess wrong twice as often on mixed classes.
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

// What the case raises with these operands.
inline std::uint16_t pairFlags(const PairCase& c, const SoftReal& a, const SoftReal& b, bool signsDiffer) {
  const bool invalid = (c.quietNaN & nanSignalsInvalid(a, b)) | (c.invalidIfSignsDiffer & signsDiffer);
  return static_cast<std::uint16_t>(c.flags | (invalid ? softFlag::invalid : 0));
}

// The case's result, the operand chosen by its address and the sign by masks: which case comes
// is as good as random.
inline SoftReal pairResult(const PairCase& c, const SoftReal& a, const SoftReal& b, bool operationNegative) {
  const bool second = c.second | (c.quietNaN & nanTakesSecond(a, b));
  const auto address = choose(second, reinterpret_cast<std::uintptr_t>(&b), reinterpret_cast<std::uintptr_t>(&a));
  SoftReal r = *reinterpret_cast<const SoftReal*>(address);
  const unsigned rule = static_cast<unsigned>(c.sign);
  const unsigned own = static_cast<unsigned>(r.negative) & static_cast<unsigned>(rule == 0);
  const unsigned operation = static_cast<unsigned>(operationNegative) &
                             (static_cast<unsigned>(rule == 1) | (static_cast<unsigned>(rule == 2) & static_cast<unsigned>(a.negative)));
  r.negative = (own | operation) != 0;
  return r;
}

}  // namespace calcmeter::soft
