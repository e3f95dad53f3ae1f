#pragma once
// True values of the FYL2X and F2XM1 steps from MPFR, rounded once to the 80-bit format: 64-bit
// significand, to nearest with ties to even, the format's exponent range with gradual underflow.
// Also the arguments they are measured on, and the comparison of both engine paths with them.
#include <mpfr.h>

#include <cstdint>
#include <optional>

#include "float/engine.hpp"
#include "float/extended.hpp"
#include "float/soft_path.hpp"
#include "float/x87_path.hpp"
#include "float/operand_source.hpp"
#include "float/path_cases.hpp"

namespace calcmeter::testing {

class MpfrReference {
 public:
  MpfrReference() {
    mpfr_inits2(wide, lg_, product_, t_, result_, ln2_, static_cast<mpfr_ptr>(nullptr));
    mpfr_inits2(64, argument_, second_, rounded_, static_cast<mpfr_ptr>(nullptr));
    mpfr_const_log2(ln2_, MPFR_RNDN);
  }
  ~MpfrReference() { mpfr_clears(lg_, product_, t_, result_, ln2_, argument_, second_, rounded_, static_cast<mpfr_ptr>(nullptr)); }
  MpfrReference(const MpfrReference&) = delete;
  MpfrReference& operator=(const MpfrReference&) = delete;

  // y * log2 x for a positive finite x other than a zero; empty when it overflows the format.
  std::optional<Extended> yLog2X(Extended y, Extended x) {
    set(argument_, x);
    set(second_, y);
    mpfr_log2(lg_, argument_, MPFR_RNDN);  // within 2^-wide relative; exact when x is a power of 2
    mpfr_mul(product_, lg_, second_, MPFR_RNDN);
    return roundToFormat(product_);
  }

  // 2^x - 1 = expm1(x ln 2), for |x| <= 1.
  std::optional<Extended> twoToXMinus1(Extended x) {
    set(argument_, x);
    mpfr_mul(t_, ln2_, argument_, MPFR_RNDN);
    mpfr_expm1(result_, t_, MPFR_RNDN);
    return roundToFormat(result_);
  }

 private:
  static constexpr mpfr_prec_t wide = 480;

  static void set(mpfr_ptr to, Extended v) {
    const int field = v.exponentField();
    const long power = (field == 0 ? 1 : field) - Extended::exponentBias - 63;
    mpfr_set_ui_2exp(to, v.significand, power, MPFR_RNDN);
    if (v.negative()) mpfr_neg(to, to, MPFR_RNDN);
  }

  // Rounded once to 64 bits in the format's range: MPFR's exponent of 2^-16382 (as 0.5 * 2^e) is
  // -16381, so the denormals reach 63 places further down.
  std::optional<Extended> roundToFormat(mpfr_srcptr exact) {
    const mpfr_exp_t oldMin = mpfr_get_emin();
    const mpfr_exp_t oldMax = mpfr_get_emax();
    mpfr_set_emin(-16381 - 63);
    mpfr_set_emax(16384);
    int ternary = mpfr_set(rounded_, exact, MPFR_RNDN);
    ternary = mpfr_check_range(rounded_, ternary, MPFR_RNDN);
    mpfr_subnormalize(rounded_, ternary, MPFR_RNDN);
    const bool overflow = mpfr_inf_p(rounded_) != 0;
    Extended r{};
    if (!overflow && mpfr_zero_p(rounded_) == 0) {
      const long e = mpfr_get_exp(rounded_);  // |value| = m * 2^e, m in [0.5, 1)
      long field = e - 1 + Extended::exponentBias;
      if (field < 1) field = 0;
      // The significand as an integer at the scale of its field.
      const long power = (field == 0 ? 1 : field) - Extended::exponentBias - 63;
      mpfr_mul_2si(rounded_, rounded_, -power, MPFR_RNDN);
      mpfr_abs(rounded_, rounded_, MPFR_RNDN);
      r.significand = mpfr_get_ui(rounded_, MPFR_RNDN);
      r.signExponent = static_cast<std::uint16_t>(field | (mpfr_signbit(exact) ? 0x8000 : 0));
    } else if (!overflow) {
      r.signExponent = mpfr_signbit(exact) ? 0x8000 : 0;
    }
    mpfr_set_emin(oldMin);
    mpfr_set_emax(oldMax);
    if (overflow) return std::nullopt;
    return r;
  }

  mpfr_t lg_, product_, t_, result_, ln2_, argument_, second_, rounded_;
};

// Places apart in the order of finite values.
inline std::uint64_t placesBetween(Extended a, Extended b) {
  const auto magnitude = [](Extended v) {
    return (static_cast<soft::u128>(v.exponentField()) << 63) | (v.significand & ~(std::uint64_t{1} << 63));
  };
  const soft::u128 ma = magnitude(a), mb = magnitude(b);
  const soft::u128 d = a.negative() != b.negative() ? ma + mb : (ma > mb ? ma - mb : mb - ma);
  return d > 0xFFFFFFFF ? 0xFFFFFFFF : static_cast<std::uint64_t>(d);
}

// Tallies of one path against the true values.
struct Tally {
  std::uint64_t cases = 0;
  std::uint64_t notCorrectlyRounded = 0;
  std::uint64_t largestError = 0;  // in places
  void add(Extended ours, Extended truth) {
    ++cases;
    const std::uint64_t d = placesBetween(ours, truth);
    if (d != 0) ++notCorrectlyRounded;
    if (d > largestError) largestError = d;
  }
  double correctFraction() const { return cases ? 1.0 - static_cast<double>(notCorrectlyRounded) / static_cast<double>(cases) : 0; }
};

struct StepTallies {
  Tally softYLog2X, unitYLog2X, softTwoToXMinus1, unitTwoToXMinus1;
};

// Measures both paths on `count` arguments of each step. The unit must be prepared (x87 path).
inline StepTallies measureSteps(std::uint64_t seed, std::uint64_t count) {
  MpfrReference reference;
  OperandSource source(seed);
  StepTallies t;
  for (std::uint64_t i = 0; i < count; ++i) {
    const StepArguments a = yLog2XArguments(source);
    if (const auto truth = reference.yLog2X(a.y, a.x)) {
      t.softYLog2X.add(softPack(softYLog2X(softUnpack(a.y), softUnpack(a.x))), *truth);
#ifdef CALCMETER_HAS_X87
      t.unitYLog2X.add(X87Path::toExtended(X87Path::yLog2X(X87Path::fromExtended(a.y), X87Path::fromExtended(a.x))), *truth);
#endif
    }
    const Extended x = twoToXMinus1Argument(source);
    if (const auto truth = reference.twoToXMinus1(x)) {
      t.softTwoToXMinus1.add(softPack(softTwoToXMinus1(softUnpack(x))), *truth);
#ifdef CALCMETER_HAS_X87
      t.unitTwoToXMinus1.add(X87Path::toExtended(X87Path::twoToXMinus1(X87Path::fromExtended(x))), *truth);
#endif
    }
  }
  return t;
}

}  // namespace calcmeter::testing
