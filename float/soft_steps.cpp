// The exact x87 steps of the emulation path: FRNDINT, FPREM and FSCALE.
#include "float/soft_bits.hpp"
#include "float/soft_operations.hpp"
#include "float/soft_rounding.hpp"

namespace calcmeter {

using soft::u128;

SoftReal softRoundToWhole(const SoftReal& x, SoftRounding direction) {
  if (soft::isNaNLike(x)) return soft::propagateNaN(x);
  if (!soft::isNonZeroFinite(x)) return x;
  soft::noteDenormals(x, x);
  const std::int32_t e = x.exponent - soft::bias;
  if (e >= 63) return x;  // no fraction bits left
  std::uint16_t raised = 0;
  const std::uint64_t whole = soft::roundMagnitude(x.significand, 63 - e, direction, x.negative, raised);
  softState().flags |= raised;
  // The rounded value keeps the sign, also when it is zero (-0.3 gives -0).
  return soft::normalise(x.negative, soft::bias + 63, whole);
}

SoftReal softPartialRemainder(SoftReal a, SoftReal b) {
  if (soft::isNaNLike(a) || soft::isNaNLike(b)) return soft::propagateNaN(a, b);
  soft::noteDenormals(a, b);
  if (a.kind == SoftClass::infinity || b.kind == SoftClass::zero) {
    softSignal(softFlag::invalid);
    return a;
  }
  if (a.kind == SoftClass::zero || b.kind == SoftClass::infinity) return a;
  if (a.exponent < b.exponent || (a.exponent == b.exponent && a.significand < b.significand)) return a;
  // a - trunc(a / b) * b = ((sig_a * 2^d) mod sig_b) at b's scale: the remainder, shifted in
  // 64 bits at a time, always stays below sig_b, so each step's quotient fits 64 bits.
  const std::uint64_t divisor = b.significand;
  std::uint64_t remainder = a.significand >= divisor ? a.significand - divisor : a.significand;
  std::int32_t d = a.exponent - b.exponent;
  while (d > 0 && remainder != 0) {
    const int step = d >= 64 ? 64 : d;
    const u128 shifted = static_cast<u128>(remainder) << step;
    soft::divide128By64(static_cast<std::uint64_t>(shifted >> 64), static_cast<std::uint64_t>(shifted), divisor,
                        remainder);
    d -= step;
  }
  // Exact: the remainder is a multiple of b's last place and smaller than b.
  return soft::normalise(a.negative, b.exponent, remainder);
}

SoftReal softScale(SoftReal x, SoftReal s) {
  if (soft::isNaNLike(x) || soft::isNaNLike(s)) return soft::propagateNaN(x, s);
  soft::noteDenormals(x, s);
  if (s.kind == SoftClass::infinity) {
    // x * 2^+inf and x * 2^-inf: an infinity or a zero, and no value for 0 * 2^inf or inf * 2^-inf.
    if ((x.kind == SoftClass::zero && !s.negative) || (x.kind == SoftClass::infinity && s.negative)) {
      softSignal(softFlag::invalid);
    }
    if (x.kind == SoftClass::zero || x.kind == SoftClass::infinity) return x;
    return s.negative ? soft::zero(x.negative) : soft::infinity(x.negative);
  }
  if (!soft::isNonZeroFinite(x)) return x;
  // trunc(s); beyond 2^20 in magnitude every result overflows or vanishes, so the count saturates.
  const std::int32_t e = s.kind == SoftClass::zero ? -1 : s.exponent - soft::bias;
  std::int32_t count = 0;
  if (e >= 20) {
    count = 1 << 20;
  } else if (e >= 0) {
    count = static_cast<std::int32_t>(s.significand >> (63 - e));
  }
  if (s.negative) count = -count;
  return softRoundPack(x.negative, x.exponent + count, static_cast<u128>(x.significand) << 64);
}

}  // namespace calcmeter
