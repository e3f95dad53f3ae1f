// Rounding and the four operations and the square root of the emulation path. Each operation
// unpacks nothing (its operands are unpacked already), handles the special operands first, forms
// the exact result or its exact rounding information in integers, and rounds once.
#include <algorithm>
#include <array>
#include <cstdlib>

#include "float/soft_bits.hpp"
#include "float/soft_finite_arithmetic.hpp"
#include "float/soft_operations.hpp"
#include "float/soft_pair_cases.hpp"
#include "float/soft_rounding.hpp"
#include "float/soft_selected_packing.hpp"

namespace calcmeter {

using soft::u128;

SoftReal softRoundPack(bool negative, std::int32_t exponent, u128 m) { return soft::roundPack(negative, exponent, m); }

namespace {

// |a| >= |b|, by exponent and significand; both finite and non-zero.
bool magnitudeAtLeast(const SoftReal& a, const SoftReal& b) {
  return a.exponent != b.exponent ? a.exponent > b.exponent : a.significand >= b.significand;
}

SoftReal addFinite(const SoftReal& a, bool bNegative, const SoftReal& b) {
  // The larger magnitude first, chosen by selection rather than branches (which would guess wrong
  // half the time on mixed data).
  const bool aBigger = magnitudeAtLeast(a, b);
  const std::uint64_t bigSignificand = aBigger ? a.significand : b.significand;
  const std::uint64_t smallSignificand = aBigger ? b.significand : a.significand;
  const std::int32_t bigExponent = aBigger ? a.exponent : b.exponent;
  const std::int32_t smallExponent = aBigger ? b.exponent : a.exponent;
  const bool negative = aBigger ? a.negative : bNegative;
  // The significands at bits 126..63, bit 127 free for the carry of a sum; a difference is the
  // sum with the smaller one negated, and never negative.
  const u128 x = static_cast<u128>(bigSignificand) << 63;
  const u128 y = soft::shiftRightJam(static_cast<u128>(smallSignificand) << 63, bigExponent - smallExponent);
  const u128 flip = a.negative != bNegative ? ~static_cast<u128>(0) : 0;
  const u128 result = x + ((y ^ flip) - flip);
  if (result == 0) return soft::zero(false);  // x - x is +0 when rounding to nearest
  const int shift = soft::leadingZeros128(result);
  return soft::roundPack(negative, bigExponent + 1 - shift, result << shift);
}

// The magnitude of a normal number as one integer: exponent above significand.
inline u128 magnitudeKey(const SoftReal& x) {
  return (static_cast<u128>(static_cast<std::uint32_t>(x.exponent)) << 64) | x.significand;
}

// The sum of two normal numbers whose exponents differ by less than 64, in 128 bits: the form for
// a difference whose leading bits may cancel. The smaller significand, at bits 126..63 and
// shifted right by the difference, loses no bit, so the sum or difference is exact in 128 bits
// and needs no sticky bit. Signs, order and rounding are chosen without branches.
inline SoftReal addNormalsNear(const SoftReal& a, bool bNegative, const SoftReal& b) {
  const bool aBigger = magnitudeKey(a) >= magnitudeKey(b);
  const std::uint64_t bigSignificand = soft::choose(aBigger, a.significand, b.significand);
  const std::uint64_t smallSignificand = soft::choose(aBigger, b.significand, a.significand);
  const auto bigExponent = static_cast<std::int32_t>(
      soft::choose<std::uint32_t>(aBigger, static_cast<std::uint32_t>(a.exponent), static_cast<std::uint32_t>(b.exponent)));
  const int difference = std::abs(a.exponent - b.exponent);
  const bool negative = aBigger ? a.negative : bNegative;
  const u128 x = static_cast<u128>(bigSignificand) << 63;
  const u128 y = (static_cast<u128>(smallSignificand) << 63) >> difference;
  const u128 flip = static_cast<u128>(0) - static_cast<u128>(a.negative != bNegative);
  const u128 result = x + ((y ^ flip) - flip);
  if (result == 0) [[unlikely]] return soft::zero(false);  // x - x is +0 when rounding to nearest
  const int shift = soft::leadingZeros128(result);
  return soft::roundPack(negative, bigExponent + 1 - shift, result << shift);
}

// The sum of two normal numbers that need the general forms: exponents 64 or more apart, or a
// difference that may cancel many leading bits.
[[gnu::noinline]] SoftReal addGeneral(SoftReal a, SoftReal b, bool bNegative) {
  if (a.exponent - b.exponent < 64 && b.exponent - a.exponent < 64) return addNormalsNear(a, bNegative, b);
  return addFinite(a, bNegative, b);
}

// The sum by the classes when an operand is a zero, an infinity or a NaN: an infinity gives itself,
// and infinities of opposite signs are an invalid operation; a zero gives the other addend, and
// two zeros a zero negative only when both are.
constexpr soft::PairCase sumCase(SoftClass a, SoftClass b) {
  using soft::PairSign;
  const std::uint16_t flags = soft::denormalFlag(a, b);
  if (a == SoftClass::infinity) return {false, PairSign::own, b == SoftClass::infinity, flags};
  if (b == SoftClass::infinity) return {true, PairSign::operation, false, flags};
  if (b == SoftClass::zero) return {false, a == SoftClass::zero ? PairSign::firstAndOperation : PairSign::own, false, flags};
  return {true, PairSign::operation, false, flags};  // a zero, b finite
}
constexpr soft::PairTable sumCases = soft::pairTable(sumCase);

// A sum with a denormal operand, with the denormal flag; out of line for the unpacked sum, inline
// in the 10-byte form's function for such pairs. Beside a normal number 66 or more exponents
// above it, the denormal lies below a quarter of the normal number's last place (also of the last
// place below a power of two, half as large): the sum and the difference round to the normal
// number, inexact, with no arithmetic. Other pairs take the general form.
// (soft_packed_bench's loops over the unit, medians of 7 processes: add with denormals 5.61 ->
// 3.10 and its latency 1.93 -> 1.21, subtract 5.60 -> 3.27 and 2.24 -> 1.37; mixed add 4.88 ->
// 4.24 and 1.79 -> 1.59, subtract 4.89 -> 4.38 and 1.97 -> 1.55.)
inline SoftReal sumWithDenormal(const SoftReal& a, const SoftReal& b, bool bNegative) {
  const std::int32_t apart = a.exponent - b.exponent;
  if (static_cast<std::uint32_t>(apart + 65) > 130) {  // 66 or more exponents apart, either way
    softState().flags |= softFlag::denormal | softFlag::inexact;
    SoftReal larger = apart > 0 ? a : b;
    larger.negative = apart > 0 ? a.negative : bNegative;
    return larger;
  }
  softState().flags |= softFlag::denormal;
  return addFinite(a, bNegative, b);
}
[[gnu::noinline]] SoftReal addWithDenormal(SoftReal a, SoftReal b, bool bNegative) { return sumWithDenormal(a, b, bNegative); }

// The sum when an operand is a zero, an infinity or a NaN: by the table.
inline SoftReal sumByTable(SoftReal a, SoftReal b, bool bNegative) {
  const soft::PairCode c = sumCases[soft::pairIndex(a.kind, b.kind)];
  softSignal(soft::pairFlags(c, a, b, a.negative != bNegative));
  return soft::pairResult(c, a, b, bNegative);
}

// The sum when an operand is not a normal number: a denormal to the general form, the other
// classes by the table.
// (soft_path_bench BM_add/mixed:65536 over BM_add/operands:65536, medians of 9 processes:
// 1.57 -> 1.16, BM_subtract 1.66 -> 1.21, by the chain of tests on the classes before.)
[[gnu::noinline]] SoftReal addSpecial(SoftReal a, SoftReal b, bool bNegative) {
  if (soft::bothFinite(a, b)) return addWithDenormal(a, b, bNegative);
  return sumByTable(a, b, bNegative);
}

// A result before its rounding: m * 2^(exponent - 16383 - 127), m with its top bit set.
struct Unrounded {
  bool negative;
  std::int32_t exponent;
  u128 m;
};

// The sum of magnitudes big + small / 2^d, 0 <= d < 64, in 64-bit words: the sum and the bits of
// the smaller operand below it, one place to the right when the sum carries. Exact: the bits below
// the sum end at bit 64 - d >= 1, so the shift loses none.
inline Unrounded sumOfMagnitudes(bool negative, std::int32_t exponent, std::uint64_t big, std::uint64_t small, int d) {
  const std::uint64_t lost = (small << 1) << (63 - d);  // small << (64 - d), and nothing for d = 0
  std::uint64_t sum = 0;
  const bool carry = __builtin_add_overflow(big, small >> d, &sum);
  const std::uint64_t extra = carry ? (sum << 63) | (lost >> 1) : lost;
  sum = carry ? (sum >> 1) | soft::integerBit : sum;
  return {negative, exponent + static_cast<std::int32_t>(carry), (static_cast<u128>(sum) << 64) | extra};
}

// The difference of magnitudes big - small / 2^d, 2 <= d < 64: exact in two words, and at least
// half of big, so that its top bit is bit 63 or 62 and one shift by a place normalises it.
inline Unrounded differenceOfMagnitudes(bool negative, std::int32_t exponent, std::uint64_t big, std::uint64_t small, int d) {
  const std::uint64_t lost = small << (64 - d);
  const std::uint64_t low = std::uint64_t{0} - lost;
  const std::uint64_t high = big - (small >> d) - static_cast<std::uint64_t>(lost != 0);
  const std::uint64_t shift = (high >> 63) ^ 1;
  const std::uint64_t sig = (high << shift) | ((low >> 63) & shift);
  return {negative, exponent - static_cast<std::int32_t>(shift), (static_cast<u128>(sig) << 64) | (low << shift)};
}

// Two normal operands, the common case, in 64-bit words: the order by exponent alone (within one
// exponent the sum does not need it, and the difference takes the general form), then the sum or
// the difference of the magnitudes. Whether the signs agree, and whether a sum carries, are
// branches on the data; on mixed data they guess wrong often, and still cost less than the
// 128-bit form they spare.
// (soft_path_bench BM_add over the unit, medians of 7 processes: 2.35 -> 1.21 with 4096 operands,
// where the branches are learnt; 2.33 -> 3.30 with 65536, where they are not. Both forms chosen by
// masks instead measured 1.42 and 3.58.)
// `finish` rounds the sum or the difference; `general` gives the sum of the pairs the two forms
// do not take, so that the unpacked and the 10-byte forms share the way.
template <class Finish, class General>
inline auto addNormals(const SoftReal& a, const SoftReal& b, bool bNegative, Finish finish, General general) {
  const bool aBigger = a.exponent >= b.exponent;
  const std::uint64_t big = aBigger ? a.significand : b.significand;
  const std::uint64_t small = aBigger ? b.significand : a.significand;
  const std::int32_t exponent = aBigger ? a.exponent : b.exponent;
  const auto d = static_cast<std::uint32_t>(aBigger ? a.exponent - b.exponent : b.exponent - a.exponent);
  const bool negative = aBigger ? a.negative : bNegative;
  if (a.negative == bNegative) {
    if (d >= 64) [[unlikely]] return general();
    return finish(sumOfMagnitudes(negative, exponent, big, small, static_cast<int>(d)));
  }
  if (d - 2 >= 62) [[unlikely]] return general();
  return finish(differenceOfMagnitudes(negative, exponent, big, small, static_cast<int>(d)));
}

inline SoftReal addSigned(SoftReal a, SoftReal b, bool bNegative) {
  if (!soft::bothNormal(a, b)) [[unlikely]] return addSpecial(a, b, bNegative);
  return addNormals(a, b, bNegative, [](const Unrounded& r) { return soft::roundPack(r.negative, r.exponent, r.m); },
                    [&] { return addGeneral(a, b, bNegative); });
}

// The product by the classes when an operand is a zero, an infinity or a NaN: an infinity gives an
// infinity, and an invalid operation with a zero; a zero gives a zero.
constexpr soft::PairCase productCase(SoftClass a, SoftClass b) {
  using soft::PairSign;
  const bool zero = a == SoftClass::zero || b == SoftClass::zero;
  if (a == SoftClass::infinity || b == SoftClass::infinity) {
    return {b == SoftClass::infinity, PairSign::operation, false, zero ? softFlag::invalid : soft::denormalFlag(a, b)};
  }
  return {b == SoftClass::zero, PairSign::operation, false, soft::denormalFlag(a, b)};
}
constexpr soft::PairTable productCases = soft::pairTable(productCase);

// The rounding of a product with a denormal operand, high:low with its top bit set and the
// exponent of that bit, without branches on the result's range: whether such a result is tiny,
// and whether it rounds to zero, is as good as random. It never overflows: the denormal's exponent
// is 0 or below. Tiny, the product shifts to the denormal scale by n = 1 - exponent places, at
// most 65: below the significand only the comparison with half and whether anything is left
// count, so the bits the shift takes from the low word count as one sticky bit (the half lies in
// the high word), and 65 places leave a remainder below half that is not zero, as every larger
// shift does. The flags are raised here; the two forms below finish the rounded bits.
struct DenormalScaleProduct {
  std::uint64_t rounded;  // the kept bits plus the rounding's increment: 0 after a carry out of all ones
  std::uint64_t up;       // the increment
  int places;             // n, 0 when the product is not tiny
};
inline DenormalScaleProduct roundAtDenormalScale(std::int32_t exponent, std::uint64_t high, std::uint64_t low) {
  const bool tiny = exponent <= 0;
  const int n = std::min(std::max(1 - exponent, 0), 65);
  const u128 shifted = ((static_cast<u128>(high) << 64) | low) >> n;
  const auto kept = static_cast<std::uint64_t>(shifted >> 64);
  const std::uint64_t extra = static_cast<std::uint64_t>(shifted) | static_cast<std::uint64_t>(tiny & (low != 0));
  const bool inexact = extra != 0;
  const std::uint64_t up = soft::roundsUp(kept, extra);
  softState().flags |= static_cast<std::uint16_t>(softFlag::denormal | (softFlag::inexact * inexact) |
                                                  (softFlag::underflow * (inexact & tiny)));
  return {kept + up, up, n};
}

// The rounded bits shifted back by the same places, so that the result stays normalised without a
// count of its leading zeros; 64 places, which leave nothing but the rounding, shift back by 63
// and one exponent up.
inline SoftReal roundProductWithDenormal(bool negative, std::int32_t exponent, std::uint64_t high, std::uint64_t low) {
  const DenormalScaleProduct r = roundAtDenormalScale(exponent, high, low);
  const int back = std::min(r.places, 63);
  std::uint64_t sig = r.rounded << back;
  // The carry out of all the kept bits, by arithmetic.
  const auto carry = static_cast<std::uint64_t>(sig == 0) & r.up;
  sig |= carry << 63;
  const std::int32_t e = exponent + (r.places - back) + static_cast<std::int32_t>(carry);
  const bool isZero = sig == 0;
  static_assert(static_cast<int>(SoftClass::denormal) == static_cast<int>(SoftClass::normal) + 1);
  const auto kind = static_cast<SoftClass>(
      soft::choose<std::uint16_t>(isZero, static_cast<std::uint16_t>(SoftClass::zero),
                                  static_cast<std::uint16_t>(static_cast<int>(SoftClass::normal) + (e < 1))));
  return {sig, static_cast<std::int32_t>(soft::choose<std::uint32_t>(isZero, 0, static_cast<std::uint32_t>(e))), negative, kind};
}

// The rounded bits in the 10-byte form as they stand: a tiny product's rounded bits are the
// denormal's significand, and the field is 1 where the rounding reached the integer bit, else 0;
// one not tiny keeps its exponent, one up after a carry out of all ones. The shift back and
// packing's shift to the denormal scale again stood on the result's way.
// (soft_packed_bench's multiply loops over the unit, mixed operands, medians of 15 processes:
// latency 1.55 -> 1.42, throughput within noise, 3.76 -> 3.82.)
inline Extended packProductWithDenormal(bool negative, std::int32_t exponent, std::uint64_t high, std::uint64_t low) {
  const DenormalScaleProduct r = roundAtDenormalScale(exponent, high, low);
  const auto carry = static_cast<std::uint64_t>(r.rounded == 0) & r.up;
  const auto field = soft::choose<std::uint32_t>(r.places != 0, static_cast<std::uint32_t>(r.rounded >> 63),
                                                 static_cast<std::uint32_t>(exponent) + static_cast<std::uint32_t>(carry));
  return {r.rounded | (carry << 63), static_cast<std::uint16_t>((static_cast<std::uint32_t>(negative) << 15) | field)};
}

// A product with a denormal operand: the normal arithmetic, with the denormal flag, free of branches
// on the data.
// (soft_path_bench BM_multiply/denormal:65536 over BM_multiply/operands:65536, medians of 7
// processes: 2.10 -> 1.57 against roundPack's branches, BM_multiply/mixed 1.97 -> 1.86; medians
// of 9: 1.72 -> 1.42 by the normalising shift in words and the call straight from softMultiply,
// 1.83 -> 1.40 (mixed 2.03 -> 1.89) with the rounding's shift to the denormal scale in one step.)
inline SoftReal productWithDenormal(const SoftReal& a, const SoftReal& b) {
  const soft::NormalisedProduct p = soft::normalisedProduct(a, b);
  return roundProductWithDenormal(a.negative != b.negative, p.exponent, p.high, p.low);
}

// The same, out of line, its arithmetic inline on the operands passed by value: so written, the
// operands come in their two words each (the arithmetic as the out-of-line function itself had
// them passed field by field).
[[gnu::noinline]] SoftReal multiplyWithDenormal(SoftReal a, SoftReal b) { return productWithDenormal(a, b); }

// The product when an operand is a zero, an infinity or a NaN: by the table, its result chosen in
// registers.
// (soft_path_bench BM_multiply/mixed:65536 over BM_multiply/operands:65536, medians of 9
// processes: 2.69 -> 1.72, by the chain of tests on the classes before.)
[[gnu::noinline]] SoftReal multiplySpecial(SoftReal a, SoftReal b) {
  const soft::PairCode c = productCases[soft::pairIndex(a.kind, b.kind)];
  softSignal(soft::pairFlags(c, a, b, false));
  return soft::pairResult(c, a, b, a.negative != b.negative);
}

// The quotient by the classes when an operand is a zero, an infinity or a NaN, for the 10-byte
// form: an infinity over anything but an infinity gives itself, anything else over an infinity a
// zero, a zero over a finite number itself; infinity over infinity and zero over zero are invalid
// operations, and a finite number over zero a division by zero. (divideGeneral keeps its tests:
// with this table it measured slower where one class comes again and again, soft_path_bench
// BM_divide/zero:65536 over normal operands 0.21 -> 0.55, and the same with mixed ones.)
constexpr soft::PairCase quotientCase(SoftClass a, SoftClass b) {
  using soft::PairSign;
  const std::uint16_t flags = soft::denormalFlag(a, b);
  if (a == SoftClass::infinity) return {false, PairSign::operation, false, b == SoftClass::infinity ? softFlag::invalid : flags};
  if (b == SoftClass::infinity) return {false, PairSign::operation, false, flags, true};
  if (b == SoftClass::zero) {
    return {false, PairSign::operation, false, a == SoftClass::zero ? softFlag::invalid : static_cast<std::uint16_t>(flags | softFlag::zeroDivide)};
  }
  return {false, PairSign::operation, false, flags};  // a zero over a finite number
}
constexpr soft::PairTable quotientCases = soft::pairTable(quotientCase);

// The quotient when an operand is not a normal number, out of line, so that the two normal
// operands' way saves fewer registers and extracts nothing it does not use.
// (soft_path_bench BM_divide with 4096 operands, medians of 5 processes: 1.62 -> 1.36 times the unit)
[[gnu::noinline]] SoftReal divideGeneral(SoftReal a, SoftReal b) {
  if (soft::isNaNLike(a) || soft::isNaNLike(b)) return soft::propagateNaN(a, b);
  soft::noteDenormals(a, b);
  const bool negative = a.negative != b.negative;
  if (a.kind == SoftClass::infinity) {
    if (b.kind == SoftClass::infinity) softSignal(softFlag::invalid);
    return soft::infinity(negative);
  }
  if (b.kind == SoftClass::infinity) return soft::zero(negative);
  if (b.kind == SoftClass::zero) {
    softSignal(a.kind == SoftClass::zero ? softFlag::invalid : softFlag::zeroDivide);
    return soft::infinity(negative);
  }
  if (a.kind == SoftClass::zero) return soft::zero(negative);
  return soft::divideFinite(a, b);
}

// An operation's table of class pairs indexed by both encodings' facts at once: one load where
// the classes first and then the case took two in a row, on the way to the result's sign.
// (soft_packed_bench's loops over the unit, mixed operands, medians of 9 processes: add latency
// 2.05 -> 1.86, multiply latency 1.62 -> 1.56; throughput within noise, add 5.40 -> 5.27,
// multiply 4.07 -> 4.25.)
using FactsTable = std::array<soft::PairCode, encodingFactCount * encodingFactCount>;
constexpr FactsTable byFacts(const soft::PairTable& cases) {
  FactsTable table{};
  for (unsigned a = 0; a < encodingFactCount; ++a) {
    for (unsigned b = 0; b < encodingFactCount; ++b) table[a * encodingFactCount + b] = cases[soft::pairIndex(classOfFacts(a), classOfFacts(b))];
  }
  return table;
}
alignas(64) constexpr FactsTable sumsByFacts = byFacts(sumCases);
alignas(64) constexpr FactsTable productsByFacts = byFacts(productCases);
alignas(64) constexpr FactsTable quotientsByFacts = byFacts(quotientCases);

// A 10-byte pair with a zero, an infinity or a NaN, by the table, on the encodings as they stand.
inline Extended caseByTable(const FactsTable& cases, unsigned first, unsigned second, Extended a, Extended b,
                            bool operationNegative, bool signsDiffer) {
  const soft::PairCode c = cases[first * encodingFactCount + second];
  softSignal(soft::pairFlags(c, a.significand, b.significand, signsDiffer));
  return soft::pairResult(c, a, b, operationNegative);
}

// A result of two normal encodings rounded and packed inline where it is a normal number that
// the rounding does not carry out of all ones: `inFull` gives the others (tiny, overflowing or
// carried) out of line, from the operands as they came, so that this way keeps none of its own
// values for them and needs few registers.
// (soft_packed_bench's loops over the unit, medians of 11 processes: add 1.55 -> 1.31 with 4096
// operands, 3.53 -> 3.27 with 65536, 5.11 -> 4.89 mixed, its latency 0.67 -> 0.61 and mixed
// 1.96 -> 1.78; subtract 1.68 -> 1.31, latency 0.67 -> 0.60; multiply 1.16 -> 1.02, 1.14 -> 1.08
// and mixed 3.54 -> 3.23, latency 0.62 -> 0.59. The carry out of all ones by arithmetic, in place
// of its branch, which is all but never taken, measured multiply latency 0.58 -> 0.64.)
template <class InFull>
inline Extended packInRange(const Unrounded& r, InFull inFull) {
  if (static_cast<std::uint32_t>(r.exponent - 1) >= soft::maxExponent - 1) [[unlikely]] return inFull();
  const auto high = static_cast<std::uint64_t>(r.m >> 64);
  const auto low = static_cast<std::uint64_t>(r.m);
  const std::uint64_t sig = high + soft::roundsUp(high, low);
  if (sig == 0) [[unlikely]] return inFull();
  softState().flags |= static_cast<std::uint16_t>(softFlag::inexact * (low != 0));
  return {sig, static_cast<std::uint16_t>((static_cast<std::uint32_t>(r.negative) << 15) | static_cast<std::uint32_t>(r.exponent))};
}
[[gnu::noinline]] Extended multiplyNormalsInFull(Extended a, Extended b) {
  return softPack(soft::multiplyFinite(softUnpackNormal(a), softUnpackNormal(b)));
}
[[gnu::noinline]] Extended addNormalsInFull(Extended a, Extended b, bool bNegative) {
  return softPack(addSigned(softUnpackNormal(a), softUnpackNormal(b), bNegative));
}

// The 10-byte sum of two normal encodings.
inline Extended addNormalEncodings(Extended a, Extended b, bool bNegative) {
  const auto inFull = [=] { return addNormalsInFull(a, b, bNegative); };
  return addNormals(softUnpackNormal(a), softUnpackNormal(b), bNegative, [&](const Unrounded& r) { return packInRange(r, inFull); }, inFull);
}

// The 10-byte forms' pairs that are not both normal: a pair with a denormal unpacked and packed by
// selection and computed by the operation's own form for it, inline (the product's operands only
// normalised, and the product packed from its rounding, above); the others by the table.
// (soft_packed_bench's loops over the unit, with the mixed operands, medians of 7 processes: by
// selection where softUnpack and softPack branched, multiply 6.20 -> 5.00, add 6.66 -> 6.03; the
// sum's forms inline, add 6.34 -> 5.46 and its latency 2.44 -> 2.10; the product's inline,
// multiply 4.99 -> 4.63 and its latency 2.12 -> 1.84; the table's cases on the encodings as they
// stand, with no unpacking and packing, add 5.51 -> 5.23 and its latency 2.10 -> 1.89, multiply
// 4.42 -> 4.26 and 1.83 -> 1.60; the quotient's by its own table, divide 3.31 -> 2.62 and its
// latency 1.38 -> 1.28. Computing both the denormal product and the table's for every pair, and
// selecting, measured 5.88 against 4.52.)
[[gnu::noinline]] Extended addOtherEncodings(Extended a, Extended b, bool bNegative) {
  const unsigned first = encodingFacts(a);
  const unsigned second = encodingFacts(b);
  if (bothFiniteFacts(first, second)) return softPackBySelection(sumWithDenormal(softNormaliseBySelection(a), softNormaliseBySelection(b), bNegative));
  return caseByTable(sumsByFacts, first, second, a, b, bNegative, a.negative() != bNegative);
}
[[gnu::noinline]] Extended multiplyOtherEncodings(Extended a, Extended b) {
  const unsigned first = encodingFacts(a);
  const unsigned second = encodingFacts(b);
  if (bothFiniteFacts(first, second)) {
    const soft::NormalisedProduct p = soft::normalisedProduct(softNormaliseBySelection(a), softNormaliseBySelection(b));
    return packProductWithDenormal(a.negative() != b.negative(), p.exponent, p.high, p.low);
  }
  return caseByTable(productsByFacts, first, second, a, b, a.negative() != b.negative(), false);
}
[[gnu::noinline]] Extended divideOtherEncodings(Extended a, Extended b) {
  const unsigned first = encodingFacts(a);
  const unsigned second = encodingFacts(b);
  if (bothFiniteFacts(first, second)) {
    softState().flags |= softFlag::denormal;
    return softPackBySelection(soft::divideFinite(softNormaliseBySelection(a), softNormaliseBySelection(b)));
  }
  return caseByTable(quotientsByFacts, first, second, a, b, a.negative() != b.negative(), false);
}

}  // namespace

SoftReal softAdd(SoftReal a, SoftReal b) { return addSigned(a, b, b.negative); }
SoftReal softSubtract(SoftReal a, SoftReal b) { return addSigned(a, b, !b.negative); }

// One test of the classes sends the pairs that are not both normal to their out-of-line forms,
// by value; tested before the normal way, so that the compiler saves no registers for either.
// (soft_path_bench BM_multiply/mixed:65536 over BM_multiply/operands:65536, medians of 9
// processes: 1.97 -> 1.63; denormal 1.42 -> 1.33, zero 1.26 -> 1.03, infinity 1.30 -> 1.04, nan
// 1.22 -> 1.05; BM_multiply over the unit 1.30 -> 1.11 with 4096 operands, 2.02 -> 1.72 with
// 65536. The second test here, where a function between held it: denormal 1.33 -> 1.26.)
SoftReal softMultiply(SoftReal a, SoftReal b) {
  if (!soft::bothNormal(a, b)) [[unlikely]] {
    if (soft::bothFinite(a, b)) return multiplyWithDenormal(a, b);
    return multiplySpecial(a, b);
  }
  return soft::multiplyFinite(a, b);
}

SoftReal softDivide(SoftReal a, SoftReal b) {
  if (a.kind == SoftClass::normal && b.kind == SoftClass::normal) [[likely]] return soft::divideFinite(a, b);
  return divideGeneral(a, b);
}

// The 10-byte forms unpack, compute and pack in one function, so that the unpacked operands and
// the result stay in registers (a call to the unpacked form passed them in argument registers
// built field by field). Two normal operands, found by one test, take the normal arithmetic with
// no test of their classes.
// (soft_packed_bench over the unit, 4096 operands, medians of 7 processes: one function each, add
// 2.45 -> 1.76, multiply 2.12 -> 1.35, divide 2.10 -> 1.45; then the one test, add 1.76 -> 1.49,
// multiply 1.62 -> 0.96, divide 1.42 -> 1.18. The product's normalisation by arithmetic, 65536
// operands: multiply 1.69 -> 1.11 and its latency 0.69 -> 0.54, for 0.89 -> 1.07 with 4096.)
Extended softAddExtended(Extended a, Extended b) {
  if (!bothNormalEncodings(a, b)) [[unlikely]] return addOtherEncodings(a, b, b.negative());
  return addNormalEncodings(a, b, b.negative());
}
Extended softSubtractExtended(Extended a, Extended b) {
  if (!bothNormalEncodings(a, b)) [[unlikely]] return addOtherEncodings(a, b, !b.negative());
  return addNormalEncodings(a, b, !b.negative());
}
Extended softMultiplyExtended(Extended a, Extended b) {
  if (!bothNormalEncodings(a, b)) [[unlikely]] return multiplyOtherEncodings(a, b);
  const soft::NormalisedProduct p = soft::normalisedProduct(softUnpackNormal(a), softUnpackNormal(b));
  return packInRange({a.negative() != b.negative(), p.exponent, (static_cast<u128>(p.high) << 64) | p.low},
                     [=] { return multiplyNormalsInFull(a, b); });
}
Extended softDivideExtended(Extended a, Extended b) {
  if (!bothNormalEncodings(a, b)) [[unlikely]] return divideOtherEncodings(a, b);
  return softPack(soft::divideFinite(softUnpackNormal(a), softUnpackNormal(b)));
}

namespace {

// floor(sqrt(n)) of a 128-bit integer below 2^128, bit by bit; for the start table only.
constexpr std::uint64_t slowSquareRoot(u128 n) {
  u128 root = 0;
  for (u128 bit = static_cast<u128>(1) << 126; bit != 0; bit >>= 2) {
    if (n >= root + bit) {
      n -= root + bit;
      root = (root >> 1) + bit;
    } else {
      root >>= 1;
    }
  }
  return static_cast<std::uint64_t>(root);
}

// The root's start on 256 cells of the significand for each parity of the exponent. With
// A = n / 2^128 (sig / 2^64 for an odd exponent, sig / 2^65 for an even one) and t the offset of
// sig / 2^64 from its cell's middle (|t| <= 2^-10), A = A_m + s t with s = 1 or 1/2, and the
// cell holds the Taylor cubics at its middle of G = sqrt(A) and H = 1 / (2 sqrt(A)):
//     G ~ G_m + H_m s t - H_m^3 s^2 t^2 + 2 H_m^5 s^3 t^3,
//     H ~ H_m - 2 H_m^3 s t + 6 H_m^5 s^2 t^2 - 20 H_m^7 s^3 t^3.
// |s t| / A never exceeds 2^-9, so G's cubic lies above G by less than 5/128 2^-36 and H's below
// H by less than 35/128 2^-36, relative (the next Taylor terms). H's linear term is G's square
// term times 2 / s, and H_m is G's slope times 1 / s: a shift by the parity finds them.
struct RootCell {
  std::uint64_t base;       // (G_m - H_m s 2^-10) * 2^64, less rootBias
  std::uint64_t slope;      // H_m s * 2^55
  std::int32_t curve;       // -H_m^3 s^2 * 2^32
  std::int32_t cubic;       // 2 H_m^5 s^3 * 2^32
  std::int32_t halfCurve;   // 6 H_m^5 s^2 * 2^30
  std::int32_t halfCubic;   // 20 H_m^7 s^3 * 2^29
};

// Keeps the start below the root by more than the cubic's error (below 2^23.3 units of the
// root's last bit), so that the remainder n - r^2 is never negative and r never reaches 2^64.
constexpr std::uint64_t rootBias = std::uint64_t{1} << 24;

// x / 2^k rounded to nearest.
constexpr std::int64_t roundedShift(u128 x, int k) {
  return static_cast<std::int64_t>((x + (static_cast<u128>(1) << (k - 1))) >> k);
}

// Cells 0..255 for an odd exponent, 256..511 for an even one, by the eight bits below sig's top one.
alignas(64) constexpr std::array<RootCell, 512> rootCells = [] {
  std::array<RootCell, 512> table{};
  for (std::size_t index = 0; index < 512; ++index) {
    const int halving = index < 256 ? 0 : 1;  // s = 2^-halving
    const std::uint64_t middle = ((256 + (index & 255)) << 55) + (std::uint64_t{1} << 54);
    const std::uint64_t g = slowSquareRoot(static_cast<u128>(middle) << (64 - halving));  // G_m * 2^64
    const auto h = static_cast<std::uint64_t>((static_cast<u128>(1) << 125) / g);          // H_m * 2^62
    const u128 h2 = (static_cast<u128>(h) * h) >> 62;
    const u128 h3 = (h2 * h) >> 62;
    const u128 h5 = (h3 * h2) >> 62;
    const u128 h7 = (h5 * h2) >> 62;
    table[index] = {g - static_cast<std::uint64_t>(roundedShift(h, 8 + halving)) - rootBias,
                    static_cast<std::uint64_t>(roundedShift(h, 7 + halving)),
                    static_cast<std::int32_t>(-roundedShift(h3, 30 + 2 * halving)),
                    static_cast<std::int32_t>(roundedShift(2 * h5, 30 + 3 * halving)),
                    static_cast<std::int32_t>(roundedShift(6 * h5, 32 + 2 * halving)),
                    static_cast<std::int32_t>(roundedShift(20 * h7, 33 + 3 * halving))};
  }
  return table;
}();

// The table's halves by the parity of the exponent field. The half is loaded apart from sig, so that
// the cell's address waits for a shift and a mask of sig only: the compiler folds arithmetic on
// the parity back into the address's path.
constexpr std::array<const RootCell*, 2> rootHalves{rootCells.data(), rootCells.data() + 256};

// n = sig * 2^64 for an odd exponent, sig * 2^63 for an even one: by shifts and a mask, as the
// exponent's parity is as good as random.
inline u128 rootOperand(std::uint64_t sig, std::uint64_t even) {
  return (static_cast<u128>(sig >> even) << 64) | ((sig & even) << 63);
}

// A root's whole part and fraction, the fraction in units of 2^-64.
struct RootEstimate {
  std::uint64_t whole;
  std::uint64_t fraction;
};

// sqrt(n) * 2^64 for n = sig * 2^64 (odd exponent) or sig * 2^63 (even), never above it by more
// than 2^-15.9 units of its last bit and never below it by more than 2^-13 (2^-16.56 and 2^-14.08
// the largest seen over 3 10^6 operands at and near the cells' borders and 10^7 random ones). The
// cubics give r = G 2^64 below sqrt(n) by 2^22 to 2^24 + 2^14 and H within 2^-37.9; the
// remainder n - r^2 over 2^48, rounded up (n / 2^48 is whole, r^2 / 2^48 is cut), times H gives
// sqrt(n) - r short by at most 2^24 2^-37.9 and 2^-16 for the step's own error
// (sqrt(n) - r)^2 / (2 sqrt(n)), and long by at most 2^-16 for the rounding up beside the 2^-20
// of the cut form. G's square and cube terms are two products side by side, t^3 made from t and t^2
// while the cell is loaded; the square and the product with H follow.
// (soft_path_bench over the unit, medians of 15 processes alternating with the former chain's,
// Horner's cubic, the remainder in 128 bits and the cell's index by the parity: BM_squareRoot
// 2.37 -> 2.16 with 4096 operands, 2.38 -> 2.24 with 65536; BM_squareRootChain 0.63 -> 0.57 and
// 0.62 -> 0.57)
// (soft_path_bench over the unit, medians of 21 processes alternating with the former estimate's:
// BM_squareRoot 3.09 -> 2.37 with 4096 operands, 3.19 -> 2.42 with 65536; BM_squareRootChain
// 0.90 -> 0.62 and 0.82 -> 0.64)
RootEstimate squareRootEstimate(std::uint64_t sig, std::uint64_t even) {
  const auto* tableHalf = reinterpret_cast<const char*>(rootHalves[even]);
  const RootCell& cell = *reinterpret_cast<const RootCell*>(tableHalf + ((sig >> 50) & 0x1FE0));  // sig's bits 62..55, times 32
  // t in four forms: offset = (t + 2^-10) 2^73 exactly; t = d 2^-41, t^2 = d2 2^-52 and
  // t^3 = d3 2^-61, cut.
  const std::uint64_t offset = sig << 9;
  const std::int64_t d = static_cast<std::int64_t>(offset ^ soft::integerBit) >> 32;
  const auto d2 = static_cast<std::int64_t>(static_cast<std::uint64_t>(d * d) >> 30);
  // H * 2^48.
  const std::int64_t halfCurve = cell.halfCurve - ((cell.halfCubic * d) >> 40);
  const std::uint64_t halfLine = static_cast<std::uint64_t>(static_cast<std::int64_t>(cell.slope >> 7) + ((cell.curve * d) >> 24))
                                 << even;
  const std::uint64_t half = halfLine + static_cast<std::uint64_t>((halfCurve * d2) >> 34);
  const std::int64_t d3 = (d2 * d) >> 32;
  const std::uint64_t r = cell.base + static_cast<std::uint64_t>((static_cast<u128>(cell.slope) * offset) >> 64) +
                          static_cast<std::uint64_t>(((cell.curve * d2) >> 20) + ((cell.cubic * d3) >> 29));
  // sqrt(n) - r = (n - r^2) / (sqrt(n) + r), about (n - r^2) H / 2^64: below 2^25. The rest,
  // below 2^43, is formed modulo 2^64 from n / 2^48 = sig 2^(16 - even) and the square's two
  // halves, each shifted on its own: the low half comes first, and a double shift would wait
  // for both.
  const u128 square = static_cast<u128>(r) * r;
  const std::uint64_t squareLow = static_cast<std::uint64_t>(square) >> 48;
  const std::uint64_t squareHigh = static_cast<std::uint64_t>(square >> 64) << 16;
  const std::uint64_t rest = ((offset << (7 - even)) - squareLow) - squareHigh;
  const u128 correction = static_cast<u128>(rest) * half;
  return {r + static_cast<std::uint64_t>(correction >> 64), static_cast<std::uint64_t>(correction)};
}

// The root from the remainder, for an estimate within 2^-10 of a whole number or a half:
// floor(sqrt(n)) from the estimate, one below when it lay just above a whole number; then the
// root lies above the midpoint root + 1/2 when remainder > root (never on it).
[[gnu::noinline]] SoftReal squareRootByRemainder(u128 n, RootEstimate estimate, std::int32_t exponent) {
  std::uint64_t root = estimate.whole + static_cast<std::uint64_t>(estimate.fraction >= -(std::uint64_t{1} << 54));
  u128 square = static_cast<u128>(root) * root;
  while (square > n) {  // at most once
    --root;
    square = static_cast<u128>(root) * root;
  }
  u128 remainder = n - square;
  while (remainder > 2 * static_cast<u128>(root)) {  // (root + 1)^2 <= n: not expected to run
    remainder -= 2 * static_cast<u128>(root) + 1;
    ++root;
  }
  if (remainder != 0) softState().flags |= softFlag::inexact;
  return {root + static_cast<std::uint64_t>(remainder > root), exponent, false, SoftClass::normal};
}

// The root of a positive finite value (a denormal is normalised already), rounded once. Out of
// line: inlined after the special operands' tests, its result was packed with theirs field by
// field, with masks, on every root.
[[gnu::noinline]] SoftReal squareRootOfFinite(const SoftReal& x) {
  // x = (sig / 2^63) * 2^e; with e made even, the root is sqrt(n) / 2^63 * 2^(e / 2). The root
  // of a finite value is a normal number and never rounds up out of range (n <= (2^64 - 1) 2^64
  // is below (2^64 - 1/2)^2): the rounding needs neither roundPack's carry nor its range checks.
  // The bias is odd, so e is even where the exponent field is odd.
  const auto even = static_cast<std::uint64_t>(x.exponent & 1);
  const std::int32_t exponent = (x.exponent + soft::bias) >> 1;  // (e >> 1) + bias
  // The estimate's fraction decides the rounding and the inexact flag unless it lies within 2^-10
  // of a whole number (an exact root is one) or of a half: only there is the remainder needed.
  // (soft_path_bench BM_squareRoot over the unit, medians of 21 processes: 2.85 -> 2.31 with 4096
  // operands, 2.87 -> 2.34 with 65536, against the remainder for every root)
  const RootEstimate estimate = squareRootEstimate(x.significand, even);
  // The fraction's top ten bits are 1023, 0, 511 or 512 there.
  if ((((estimate.fraction >> 54) + 1) & 0x1FE) == 0) [[unlikely]] {
    return squareRootByRemainder(rootOperand(x.significand, even), estimate, exponent);
  }
  softState().flags |= softFlag::inexact;
  return {estimate.whole + (estimate.fraction >> 63), exponent, false, SoftClass::normal};
}

// The root of a positive finite value (a denormal normalised) in the 10-byte form: a positive
// normal number, its exponent the field as it stands.
inline Extended positiveRootEncoding(const SoftReal& x) {
  const SoftReal root = squareRootOfFinite(x);
  return {root.significand, static_cast<std::uint16_t>(root.exponent)};
}

// Whether the encoding is a zero, the positive infinity or a quiet NaN, by one bit of a mask
// indexed by five facts of it: as conditions, the compiler made a branch of each class, which
// guesses wrong often on mixed classes. topBits are the integer bit, then the quiet bit; restEmpty
// says that no bit is set below them.
constexpr unsigned ownRootIndex(bool fieldZero, bool fieldMax, unsigned topBits, bool restEmpty, bool negative) {
  return static_cast<unsigned>(fieldZero) | static_cast<unsigned>(fieldMax) << 1 | topBits << 2 | static_cast<unsigned>(restEmpty) << 4 |
         static_cast<unsigned>(negative) << 5;
}
constexpr std::uint64_t ownRoots = [] {
  std::uint64_t mask = 0;
  for (const bool fieldZero : {false, true}) {
    for (const bool fieldMax : {false, true}) {
      for (const unsigned topBits : {0U, 1U, 2U, 3U}) {
        for (const bool restEmpty : {false, true}) {
          for (const bool negative : {false, true}) {
            const bool zero = fieldZero && topBits == 0 && restEmpty;
            const bool positiveInfinity = fieldMax && topBits == 2 && restEmpty && !negative;
            const bool quietNaN = fieldMax && topBits == 3;
            mask |= std::uint64_t{zero || positiveInfinity || quietNaN} << ownRootIndex(fieldZero, fieldMax, topBits, restEmpty, negative);
          }
        }
      }
    }
  }
  return mask;
}();
inline bool isOwnRoot(Extended x) {
  const std::uint32_t field = x.exponentField();
  const unsigned index = ownRootIndex(field == 0, field == soft::maxExponent, static_cast<unsigned>(x.significand >> 62),
                                      (x.significand << 2) == 0, x.negative());
  return ((ownRoots >> index) & 1) != 0;
}

// The root of an encoding that is not a positive normal number, with two tests where
// softUnpack, the class tests and softPack took a chain of them, each guessing wrong often on
// mixed classes: a positive denormal or pseudo-denormal is normalised by selection and its root,
// a normal number, packs as it stands; a zero, the positive infinity and a quiet NaN are their own
// roots. The rest (a negative number, a signalling NaN, an unsupported encoding) are invalid
// operations, which take the general form.
// (soft_packed_bench's square root loops, each class over 65536 normal operands, medians of 7
// processes: mixed 1.82 -> 1.38 and its latency 1.43 -> 1.21, zero 0.94 -> 0.50, infinity 1.05
// -> 0.49, NaN 0.64 -> 0.53, denormal 1.22 -> 1.16; over the unit, infinity 2.85 -> 0.84.)
[[gnu::noinline]] Extended squareRootOfOtherEncoding(Extended x) {
  const std::uint64_t sig = x.significand;
  const std::uint32_t word = x.signExponent;  // the sign, then the exponent field
  if ((word | static_cast<std::uint32_t>(sig == 0)) == 0) {  // one test: the sign of a zero is as good as random
    softState().flags |= softFlag::denormal;
    return positiveRootEncoding(softNormaliseBySelection(x));
  }
  if (isOwnRoot(x)) return x;
  return softPack(softSquareRoot(softUnpack(x)));
}

}  // namespace

SoftReal softSquareRoot(const SoftReal& x) {
  if (soft::isNaNLike(x)) return soft::propagateNaN(x);
  if (x.kind == SoftClass::zero) return x;
  if (x.negative) softSignal(softFlag::invalid | softFlag::squareRootMark);
  if (x.kind == SoftClass::infinity) return x;
  soft::noteDenormals(x, x);
  return squareRootOfFinite(x);
}

// The root of a positive normal number is a normal number: it needs neither the class tests nor
// the packing's tests.
// (soft_packed_bench BM_squareRoot over the unit, medians of 5 processes: 3.10 -> 2.53 with 4096
// operands, 2.85 -> 2.50 with 65536, against the unpacked form's call.)
Extended softSquareRootExtended(Extended x) {
  if (positiveNormalEncoding(x)) [[likely]] return positiveRootEncoding(softUnpackNormal(x));
  return squareRootOfOtherEncoding(x);
}

}  // namespace calcmeter
