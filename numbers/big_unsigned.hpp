#pragma once
// A fixed-capacity unsigned integer for the exact decisions of the number conversions: whether
// a binary value lies above, on or below a decimal rounding boundary, and the reverse. Only the
// operations those decisions need: multiply by a small factor or by a power of five, shift
// left, add a small value, compare. Integer arithmetic only, usable at compile time.
#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>

namespace calcmeter {

__extension__ typedef unsigned __int128 UInt128;

// Limbs is the capacity in 64-bit words. Callers size it from the bounds of their values; an
// operation that would not fit aborts, as it can only come from a wrong bound in the code.
template <int Limbs>
class BigUnsigned {
 public:
  constexpr BigUnsigned() = default;
  constexpr explicit BigUnsigned(std::uint64_t value) {
    limbs_[0] = value;
    used_ = value != 0 ? 1 : 0;
  }
  template <int OtherLimbs>
  constexpr explicit BigUnsigned(const BigUnsigned<OtherLimbs>& other) {
    if (other.usedLimbs() > Limbs) std::abort();
    for (int i = 0; i < other.usedLimbs(); ++i) limbs_[i] = other.limb(i);
    used_ = other.usedLimbs();
  }

  constexpr bool isZero() const { return used_ == 0; }
  constexpr int usedLimbs() const { return used_; }
  constexpr std::uint64_t limb(int index) const { return limbs_[index]; }

  constexpr int bitLength() const {
    if (used_ == 0) return 0;
    return (used_ - 1) * 64 + (64 - std::countl_zero(limbs_[used_ - 1]));
  }

  constexpr void multiplySmall(std::uint64_t factor) {
    std::uint64_t carry = 0;
    for (int i = 0; i < used_; ++i) {
      UInt128 product = static_cast<UInt128>(limbs_[i]) * factor + carry;
      limbs_[i] = static_cast<std::uint64_t>(product);
      carry = static_cast<std::uint64_t>(product >> 64);
    }
    pushCarry(carry);
    trim();
  }

  // Divides by a non-zero divisor, rounding down; returns the remainder.
  constexpr std::uint64_t divideSmall(std::uint64_t divisor) {
    UInt128 remainder = 0;
    for (int i = used_ - 1; i >= 0; --i) {
      const UInt128 dividend = remainder << 64 | limbs_[i];
      limbs_[i] = static_cast<std::uint64_t>(dividend / divisor);
      remainder = dividend % divisor;
    }
    trim();
    return static_cast<std::uint64_t>(remainder);
  }

  // The 64 bits from bit `from` upwards (from >= 0), zeros above the top.
  constexpr std::uint64_t bitsFrom(int from) const {
    const int word = from / 64;
    const int bit = from % 64;
    const std::uint64_t low = word < used_ ? limbs_[word] : 0;
    const std::uint64_t high = word + 1 < used_ ? limbs_[word + 1] : 0;
    return bit == 0 ? low : (low >> bit) | (high << (64 - bit));
  }

  // Whether the bits below bit `count` are all zero.
  constexpr bool lowBitsZero(int count) const {
    for (int i = 0; i < used_ && count > 0; ++i, count -= 64) {
      const std::uint64_t mask = count >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
      if ((limbs_[i] & mask) != 0) return false;
    }
    return true;
  }

  constexpr void addSmall(std::uint64_t addend) {
    for (int i = 0; i < used_ && addend != 0; ++i) {
      limbs_[i] += addend;
      addend = limbs_[i] < addend ? 1 : 0;
    }
    pushCarry(addend);
  }

  // Multiplies by 5^exponent in steps of 5^27, the largest power of five in 64 bits.
  constexpr void multiplyPowerOfFive(int exponent) {
    constexpr std::uint64_t fiveTo27 = 7450580596923828125ULL;
    for (; exponent >= 27; exponent -= 27) multiplySmall(fiveTo27);
    std::uint64_t rest = 1;
    for (; exponent > 0; --exponent) rest *= 5;
    if (rest != 1) multiplySmall(rest);
  }

  constexpr void shiftLeft(int bits) {
    if (used_ == 0 || bits == 0) return;
    const int words = bits / 64;
    const int rest = bits % 64;
    const int newUsed = used_ + words + 1;
    if (newUsed - 1 > Limbs) std::abort();
    std::uint64_t top = rest == 0 ? 0 : limbs_[used_ - 1] >> (64 - rest);
    if (top != 0 && newUsed > Limbs) std::abort();
    if (newUsed <= Limbs) limbs_[newUsed - 1] = top;
    for (int i = used_ - 1; i >= 0; --i) {
      std::uint64_t high = limbs_[i] << rest;
      if (rest != 0 && i > 0) high |= limbs_[i - 1] >> (64 - rest);
      limbs_[i + words] = high;
    }
    for (int i = 0; i < words; ++i) limbs_[i] = 0;
    used_ = newUsed <= Limbs ? newUsed : Limbs;
    trim();
  }

  // a - b; requires a >= b.
  friend constexpr BigUnsigned subtract(const BigUnsigned& a, const BigUnsigned& b) {
    BigUnsigned result = a;
    std::uint64_t borrow = 0;
    for (int i = 0; i < a.used_; ++i) {
      const std::uint64_t subtrahend = i < b.used_ ? b.limbs_[i] : 0;
      const std::uint64_t difference = a.limbs_[i] - subtrahend - borrow;
      borrow = (a.limbs_[i] < subtrahend || (a.limbs_[i] == subtrahend && borrow != 0)) ? 1 : 0;
      result.limbs_[i] = difference;
    }
    result.trim();
    return result;
  }

  // Negative, zero or positive as a is below, equal to or above b.
  friend constexpr int compare(const BigUnsigned& a, const BigUnsigned& b) {
    if (a.used_ != b.used_) return a.used_ < b.used_ ? -1 : 1;
    for (int i = a.used_ - 1; i >= 0; --i) {
      if (a.limbs_[i] != b.limbs_[i]) return a.limbs_[i] < b.limbs_[i] ? -1 : 1;
    }
    return 0;
  }

 private:
  constexpr void pushCarry(std::uint64_t carry) {
    if (carry == 0) return;
    if (used_ >= Limbs) std::abort();
    limbs_[used_++] = carry;
  }
  constexpr void trim() {
    while (used_ > 0 && limbs_[used_ - 1] == 0) --used_;
  }

  std::array<std::uint64_t, Limbs> limbs_{};
  int used_ = 0;
};

}  // namespace calcmeter
