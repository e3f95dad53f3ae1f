#pragma once
// Signed fixed-point numbers of N 64-bit limbs for the emulation path's logarithm and power of
// two: limb 0 is the whole part (two's complement over all limbs), limbs 1 to N-1 the fraction,
// most significant first. value = sum of limb[i] * 2^(-64 i), read as a signed number.
// Products are truncated below the last limb: each multiplication errs by less than N units of
// the last place, towards minus infinity on magnitudes.
#include <array>
#include <cstdint>

#include "float/soft_real.hpp"

namespace calcmeter::soft {

template <int N>
struct Fixed {
  std::array<std::uint64_t, N> limb{};

  static constexpr Fixed whole(std::int64_t value) {
    Fixed f;
    f.limb[0] = static_cast<std::uint64_t>(value);
    return f;
  }
  constexpr bool negative() const { return (limb[0] >> 63) != 0; }
  constexpr bool isZero() const {
    for (std::uint64_t w : limb) {
      if (w != 0) return false;
    }
    return true;
  }
};

template <int N>
constexpr Fixed<N> operator+(const Fixed<N>& a, const Fixed<N>& b) {
  Fixed<N> r;
  unsigned carry = 0;
  for (int i = N - 1; i >= 0; --i) {
    const u128 s = static_cast<u128>(a.limb[i]) + b.limb[i] + carry;
    r.limb[i] = static_cast<std::uint64_t>(s);
    carry = static_cast<unsigned>(s >> 64);
  }
  return r;
}

template <int N>
constexpr Fixed<N> operator-(const Fixed<N>& a) {
  Fixed<N> r;
  unsigned carry = 1;
  for (int i = N - 1; i >= 0; --i) {
    const u128 s = static_cast<u128>(~a.limb[i]) + carry;
    r.limb[i] = static_cast<std::uint64_t>(s);
    carry = static_cast<unsigned>(s >> 64);
  }
  return r;
}

template <int N>
constexpr Fixed<N> operator-(const Fixed<N>& a, const Fixed<N>& b) {
  return a + (-b);
}

template <int N>
constexpr Fixed<N> magnitude(const Fixed<N>& a) {
  return a.negative() ? -a : a;
}

// Product of two magnitudes whose whole parts are small (the product's whole part fits 63 bits).
template <int N>
constexpr Fixed<N> multiplyMagnitudes(const Fixed<N>& a, const Fixed<N>& b) {
  // Column k collects the parts of weight 2^(-64 k); the high half of a limb product of
  // column i + j lands in column i + j - 1.
  std::array<u128, N + 1> column{};
  for (int i = 0; i < N; ++i) {
    if (a.limb[i] == 0) continue;
    for (int j = 0; i + j <= N && j < N; ++j) {
      const u128 p = static_cast<u128>(a.limb[i]) * b.limb[j];
      if (i + j < N + 1) column[i + j] += static_cast<std::uint64_t>(p);
      if (i + j >= 1) column[i + j - 1] += static_cast<std::uint64_t>(p >> 64);
    }
  }
  for (int k = N; k >= 1; --k) {
    column[k - 1] += column[k] >> 64;
  }
  Fixed<N> r;
  for (int k = 0; k < N; ++k) r.limb[k] = static_cast<std::uint64_t>(column[k]);
  return r;
}

template <int N>
constexpr Fixed<N> operator*(const Fixed<N>& a, const Fixed<N>& b) {
  const Fixed<N> r = multiplyMagnitudes(magnitude(a), magnitude(b));
  return a.negative() != b.negative() ? -r : r;
}

// Division of a magnitude by a small integer, truncating.
template <int N>
constexpr Fixed<N> divideBy(const Fixed<N>& a, std::uint64_t d) {
  Fixed<N> r;
  u128 rest = 0;
  for (int i = 0; i < N; ++i) {
    const u128 n = (rest << 64) | a.limb[i];
    r.limb[i] = static_cast<std::uint64_t>(n / d);
    rest = n % d;
  }
  return r;
}

// Arithmetic shift right by 0 <= n < 64 N bits, truncating.
template <int N>
constexpr Fixed<N> shiftRight(const Fixed<N>& a, int n) {
  const std::uint64_t fill = a.negative() ? ~std::uint64_t{0} : 0;
  const int words = n / 64;
  const int bits = n % 64;
  Fixed<N> r;
  for (int i = N - 1; i >= 0; --i) {
    const int from = i - words;
    const std::uint64_t here = from >= 0 ? a.limb[from] : fill;
    const std::uint64_t above = from - 1 >= 0 ? a.limb[from - 1] : fill;
    r.limb[i] = bits == 0 ? here : (here >> bits) | (above << (64 - bits));
  }
  return r;
}

// The first M limbs of a wider number (truncating).
template <int M, int N>
constexpr Fixed<M> truncateTo(const Fixed<N>& a) {
  static_assert(M <= N);
  Fixed<M> r;
  for (int i = 0; i < M; ++i) r.limb[i] = a.limb[i];
  return r;
}

// sig * 2^(power - 63) as a fixed-point magnitude, truncating the bits below the last limb; the
// value must be below 2^63.
template <int N>
constexpr Fixed<N> fromSignificand(std::uint64_t sig, int power) {
  // Place sig with its bit 63 at weight 2^power: bit position (from the top of limb 0) 63 - power.
  Fixed<N> r;
  const int top = 63 - power;  // how many bit places below the top of limb 0 the bit 63 goes
  const int words = top / 64;
  const int bits = top % 64;
  if (words < N) r.limb[words] |= sig >> bits;
  if (bits != 0 && words + 1 < N) r.limb[words + 1] |= sig << (64 - bits);
  return r;
}

}  // namespace calcmeter::soft
