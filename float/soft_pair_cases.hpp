#pragma once
// The cases of a two-operand operation where an operand is a zero, an infinity or a NaN, looked up
// by both operands' classes at once. The result is then one of the operands (a zero and an
// infinity are each the same value wherever they come from) with a sign by a rule, and the
// classes alone decide the flags but for two: a signalling NaN, and infinities of opposite signs
// meeting in a sum. One table load and selections take the place of a chain of tests on the
// classes, which guesses wrong at almost every test when the classes are mixed.
#include <array>
#include <bit>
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
  PairSign sign = PairSign::own;
  bool invalidIfSignsDiffer = false;  // infinities meeting in a sum
  std::uint16_t flags = 0;            // raised by the classes: the denormal flag, trapped conditions
  bool zero = false;                  // the result is a zero, neither operand (a quotient by an infinity)
};

// A case packed in one word, read with one load and taken apart in registers (a record of bytes
// went to the stack and back, a wait on every result). The NaN rule's cases say which operands
// are NaNs, so that only the significands are left to look at.
using PairCode = std::uint32_t;
namespace pairBit {
inline constexpr PairCode second = 1;
inline constexpr PairCode largerNaN = 2;  // two NaNs: the second when the NaN rule takes it
inline constexpr PairCode invalidIfSignsDiffer = 4;
inline constexpr PairCode zero = 32;
inline constexpr int firstNaNShift = 3;   // the first operand is a NaN: invalid if it signals
inline constexpr int secondNaNShift = 4;  // the same for the second
inline constexpr int signFlipShift = 8;   // eight bits: whether the sign flips, by three signs
inline constexpr int flagsShift = 16;
}  // namespace pairBit

// The sign rule as the table of when the chosen operand's sign flips, indexed by three signs: the
// chosen operand's own (bit 0), the operation's (bit 1) and the first operand's (bit 2).
constexpr PairCode signFlips(PairSign rule) {
  PairCode flips = 0;
  for (unsigned signs = 0; signs < 8; ++signs) {
    const bool own = (signs & 1) != 0;
    const bool operation = (signs & 2) != 0;
    const bool first = (signs & 4) != 0;
    const bool negative = rule == PairSign::own ? own : rule == PairSign::operation ? operation : first && operation;
    flips |= PairCode{negative != own} << signs;
  }
  return flips << pairBit::signFlipShift;
}

constexpr PairCode encode(const PairCase& c) {
  return (c.second ? pairBit::second : 0) | signFlips(c.sign) | (c.invalidIfSignsDiffer ? pairBit::invalidIfSignsDiffer : 0) |
         (c.zero ? pairBit::zero : 0) | (PairCode{c.flags} << pairBit::flagsShift);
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

// The NaN rule by the classes: a NaN passes on, the second operand's when the first is none, and
// the larger significand's when both are (the same significands: the positive one's); an
// unsupported encoding, or a signalling NaN, is an invalid operation.
constexpr PairCode nanCase(SoftClass a, SoftClass b) {
  const bool unsupported = a == SoftClass::unsupported || b == SoftClass::unsupported;
  const bool aNaN = a == SoftClass::nan;
  const bool bNaN = b == SoftClass::nan;
  return (aNaN ? 0 : pairBit::second) | (aNaN && bNaN ? pairBit::largerNaN : 0) | signFlips(PairSign::own) |
         (PairCode{aNaN} << pairBit::firstNaNShift) | (PairCode{bNaN} << pairBit::secondNaNShift) |
         (PairCode{unsupported ? softFlag::invalid : std::uint16_t{0}} << pairBit::flagsShift);
}

// The table of an operation from its rule, a function of two classes that are neither NaN-like
// nor both finite (those pairs compute).
template <class Rule>
constexpr PairTable pairTable(Rule rule) {
  constexpr std::array classes{SoftClass::zero,     SoftClass::normal, SoftClass::denormal,
                               SoftClass::infinity, SoftClass::nan,    SoftClass::unsupported};
  PairTable table{};
  for (const SoftClass a : classes) {
    for (const SoftClass b : classes) {
      if (isNaNLike(a) || isNaNLike(b)) {
        table[pairIndex(a, b)] = nanCase(a, b);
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
inline bool bothFinite(SoftClass a, SoftClass b) {
  static_assert(static_cast<int>(SoftClass::denormal) == static_cast<int>(SoftClass::normal) + 1);
  const auto offset = [](SoftClass x) { return static_cast<unsigned>(x) - static_cast<unsigned>(SoftClass::normal); };
  return (offset(a) | offset(b)) < 2;
}
inline bool bothFinite(const SoftReal& a, const SoftReal& b) { return bothFinite(a.kind, b.kind); }

// What the case raises with operands of these significands, in operations on the bits rather
// than conditions, as the pairs of classes come in an order as good as random: a NaN signals when
// its quiet bit is clear, and infinities meeting in a sum make an invalid operation when their
// signs differ.
inline std::uint16_t pairFlags(PairCode c, std::uint64_t aSignificand, std::uint64_t bSignificand, bool signsDiffer) {
  const auto signals = [](std::uint64_t significand) { return ~significand >> 62; };  // bit 0: the quiet bit clear
  const std::uint64_t nanInvalid =
      ((c >> pairBit::firstNaNShift) & signals(aSignificand)) | ((c >> pairBit::secondNaNShift) & signals(bSignificand));
  const std::uint64_t signsInvalid = static_cast<std::uint64_t>((c & pairBit::invalidIfSignsDiffer) != 0) & signsDiffer;
  static_assert(softFlag::invalid == 1);
  return static_cast<std::uint16_t>((c >> pairBit::flagsShift) | ((nanInvalid | signsInvalid) & 1));
}
inline std::uint16_t pairFlags(PairCode c, const SoftReal& a, const SoftReal& b, bool signsDiffer) {
  return pairFlags(c, a.significand, b.significand, signsDiffer);
}

// The case's choice: whether the result is the second operand, and whether the chosen operand's
// sign flips, by masks, as which case comes is as good as random.
struct PairChoice {
  bool second;
  std::uint64_t flip;  // 1 or 0
  std::uint64_t keep;  // all ones, or none for a zero result
};
inline PairChoice pairChoice(PairCode c, std::uint64_t aSignificand, bool aNegative, std::uint64_t bSignificand, bool bNegative,
                             bool operationNegative) {
  // The second NaN is the larger, or the same with the first negative.
  const bool bLarger = (aSignificand < bSignificand) | ((aSignificand == bSignificand) & aNegative);
  const bool second = ((c & pairBit::second) != 0) | (((c & pairBit::largerNaN) != 0) & bLarger);
  const unsigned own = second ? unsigned{bNegative} : unsigned{aNegative};
  const unsigned signs = own | (unsigned{operationNegative} << 1) | (unsigned{aNegative} << 2);
  return {second, (c >> (pairBit::signFlipShift + signs)) & 1, static_cast<std::uint64_t>((c & pairBit::zero) != 0) - 1};
}

// The case's result: the operand chosen and its sign set on the words.
// (The operand chosen by its address made the callers store theirs.)
// (soft_path_bench BM_add/mixed:65536 over BM_add/operands:65536, medians of 7 processes:
// 1.28 -> 1.15, BM_subtract 1.23 -> 1.14, with the NaN rule's cases in the table.)
inline SoftReal pairResult(PairCode c, const SoftReal& a, const SoftReal& b, bool operationNegative) {
  const PairChoice choice = pairChoice(c, a.significand, a.negative, b.significand, b.negative, operationNegative);
  const auto x = std::bit_cast<SoftWords>(a);
  const auto y = std::bit_cast<SoftWords>(b);
  SoftWords r{choose(choice.second, y.significand, x.significand) & choice.keep,
              choose(choice.second, y.rest, x.rest) & (choice.keep | std::uint64_t{1} << signShift)};
  static_assert(static_cast<int>(SoftClass::zero) == 0);  // a zero's words are 0 but for its sign
  r.rest ^= choice.flip << signShift;
  return std::bit_cast<SoftReal>(r);
}

// The same result for operands in the 10-byte form, on their encodings as they stand, as softPack
// would give it: a chosen pseudo-denormal (exponent field 0, integer bit set) comes out with
// field 1.
inline Extended pairResult(PairCode c, Extended a, Extended b, bool operationNegative) {
  const PairChoice choice = pairChoice(c, a.significand, a.negative(), b.significand, b.negative(), operationNegative);
  const std::uint64_t significand = choose(choice.second, b.significand, a.significand) & choice.keep;
  std::uint32_t word = choose<std::uint32_t>(choice.second, b.signExponent, a.signExponent) & (static_cast<std::uint32_t>(choice.keep) | 0x8000);
  word ^= static_cast<std::uint32_t>(choice.flip) << 15;
  word |= static_cast<std::uint32_t>((word & maxExponent) == 0) & static_cast<std::uint32_t>(significand >> 63);
  return {significand, static_cast<std::uint16_t>(word)};
}

}  // namespace calcmeter::soft
