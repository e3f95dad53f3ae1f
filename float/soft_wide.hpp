#pragma once
// Wide approximations of a result and their rounding: the emulation path's FYL2X and F2XM1 form
// their value with an error bound and round it only when the bound keeps it clear of a rounding
// midpoint.
#include <array>
#include <bit>
#include <cstdint>
#include <optional>

#include "float/soft_bits.hpp"
#include "float/soft_fixed.hpp"
#include "float/soft_operations.hpp"

namespace calcmeter::soft {

// A wide approximation: |value| = mantissa * 2^(exponent - 16383 - (64 N - 1)), the mantissa's
// top bit set, within a relative error of 2^-accurateBits.
template <int N>
struct Wide {
  bool negative = false;
  std::int32_t exponent = 0;
  std::array<std::uint64_t, N> mantissa{};
};

// Normalises a non-zero fixed-point value times 2^power into a Wide.
template <int N>
Wide<N> normaliseFixed(const Fixed<N>& value, std::int32_t power) {
  Wide<N> w;
  w.negative = value.negative();
  const Fixed<N> mag = magnitude(value);
  int lead = 0;
  while (lead < N && mag.limb[lead] == 0) ++lead;
  const int bits = std::countl_zero(mag.limb[lead]);
  const int shift = 64 * lead + bits;  // the top bit is `shift` places below the top of limb 0
  for (int i = 0; i < N; ++i) {
    const int from = i + shift / 64;
    const std::uint64_t here = from < N ? mag.limb[from] : 0;
    const std::uint64_t below = from + 1 < N ? mag.limb[from + 1] : 0;
    w.mantissa[i] = shift % 64 == 0 ? here : (here << (shift % 64)) | (below >> (64 - shift % 64));
  }
  w.exponent = bias + power + 63 - shift;
  return w;
}

// 128 bits of an L-limb integer starting at bit `low` (bit 0 the lowest), zeros outside it.
template <std::size_t L>
u128 window(const std::array<std::uint64_t, L>& q, int low) {
  u128 r = 0;
  for (int bit = 0; bit < 128; bit += 64) {
    // the 64 bits from position low + bit
    const int p = low + bit;
    const auto limbAt = [&](int index) -> std::uint64_t {  // index counted from the lowest limb
      return index >= 0 && index < static_cast<int>(L) ? q[L - 1 - static_cast<std::size_t>(index)] : 0;
    };
    const int index = p >= 0 ? p / 64 : -((63 - p) / 64);
    const int offset = p - 64 * index;
    std::uint64_t part = limbAt(index) >> offset;
    if (offset != 0) part |= limbAt(index + 1) << (64 - offset);
    r |= static_cast<u128>(part) << bit;
  }
  return r;
}

// Rounds a wide approximation to the format, if its error bound allows a sure decision (or when
// `anyway` is set, for the widest evaluation).
template <std::size_t L>
std::optional<SoftReal> roundWide(bool negative, std::int32_t exponent, const std::array<std::uint64_t, L>& q,
                                  int accurateBits, bool anyway) {
  constexpr int totalBits = static_cast<int>(64 * L);
  // Bits kept by the rounding: 64, fewer when the result is a denormal.
  const int kept = exponent >= 1 ? 64 : 63 + exponent;
  if (kept < 0) {
    softState().flags |= softFlag::underflow | softFlag::inexact;
    return zero(negative);
  }
  if (!anyway) {
    // The rounding midpoint is the top bit of the window below the kept bits; the error bound,
    // 2^(totalBits - accurateBits) in units of the lowest bit, in units of the window.
    const int windowLow = totalBits - kept - 128;
    const u128 w = window(q, windowLow);
    const u128 midpoint = static_cast<u128>(1) << 127;
    const u128 distance = w > midpoint ? w - midpoint : midpoint - w;
    const int errorBits = totalBits - accurateBits - windowLow;
    if (errorBits >= 126 || distance <= (static_cast<u128>(1) << (errorBits < 0 ? 0 : errorBits)) + 1) {
      return std::nullopt;
    }
  }
  u128 m = (static_cast<u128>(q[0]) << 64) | q[1];
  bool sticky = false;
  for (std::size_t i = 2; i < L; ++i) sticky |= q[i] != 0;
  if (sticky) m |= 1;
  return softRoundPack(negative, exponent, m);
}

}  // namespace calcmeter::soft
