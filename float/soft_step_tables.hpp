#pragma once
// The constants of the emulation path's FYL2X and F2XM1: polynomial coefficients and table values,
// computed once, at first use, in integer arithmetic with 320 fraction bits (six limbs); the
// evaluations take them truncated to their own width.
#include <array>
#include <cstdint>

#include "float/soft_fixed.hpp"

namespace calcmeter::soft {

constexpr int masterLimbs = 6;
using Master = Fixed<masterLimbs>;

// The log table: j from -38 to 53 with c_j = 1 + j/128 covers every m in [0.707, 1.414].
constexpr int logFirst = -38;
constexpr int logLast = 53;
constexpr int logEntries = logLast - logFirst + 1;

// The polynomial terms a width needs: |z|^k / (k + 1) < 2^-(fraction bits + 6) with |z| < 2^-7.4
// for the logarithm; (ln 2 |r|)^k / (k + 1)! likewise with |r| <= 2^-9 for the power of two.
constexpr int logTerms(int limbs) { return (64 * (limbs - 1) + 6) * 10 / 74 + 1; }
constexpr int expTerms(int limbs) { return limbs <= 3 ? 12 : 22; }

template <int N>
struct StepTables {
  std::array<Fixed<N>, logTerms(N)> logCoefficients;  // (-1)^k / ((k + 1) ln 2)
  std::array<Fixed<N>, logEntries> logOfReciprocal;    // -log2(r_j)
  std::array<Fixed<N>, expTerms(N)> expCoefficients;   // (ln 2)^(k+1) / (k + 1)!
  std::array<Fixed<N>, 257> twoToThe;                  // 2^(i/256)
};

// r_j = R_j / 2^16, R_j = round(2^23 / (128 + j)), near 1 / c_j; r_0 = 1 exactly.
constexpr std::uint32_t reciprocalNumerator(int j) {
  const auto d = static_cast<std::uint32_t>(128 + j);
  return ((std::uint32_t{1} << 24) / d + 1) / 2;
}

// The fast logarithm's own two table steps, for m = x / 2^e in [1, 2). First i = round(128 (m - 1)),
// 0 to 128, and r_i = R_i / 2^17 with R_i = 2 round(2^23 / (128 + i)), near 1 / (1 + i / 128),
// the r_j above where the two overlap: r_0 = 1 and r_128 = 1/2 exactly, and z = m r_i - 1 lies
// within +-2^-8. Then k = floor(2^15 z), -127 to 127, and s_k = S_k / 2^17 with
// S_k = ceil(2^32 / (2^15 + k)), never below 1 / (1 + k / 2^15), so that z' = (1 + z) s_k - 1 is
// never negative, and below 2^-14.67.
constexpr int fastLogEntries = 129;
constexpr std::uint32_t fastLogReciprocal(int i) { return 2 * reciprocalNumerator(i); }
constexpr int fastFineLogLast = 127;
constexpr int fastFineLogEntries = 2 * fastFineLogLast + 1;
constexpr std::uint32_t fastFineLogReciprocal(int k) {
  const auto d = static_cast<std::uint64_t>((1 << 15) + k);
  return static_cast<std::uint32_t>(((std::uint64_t{1} << 32) + d - 1) / d);
}

// The fine steps of the power of two: k from -128 to 128, 2^(k / 65536) covers every remainder
// of the table step 1/256.
constexpr int fineSteps = 65536;
constexpr int fineLast = 128;
constexpr int fineEntries = 2 * fineLast + 1;

struct MasterTables {
  Master ln2;
  Master log2e;
  StepTables<masterLimbs> values;
  // (2^(k / 65536) - 1) * 256 for k = -128 ... 128: below 1/2 in magnitude, so that the fast
  // evaluation keeps 8 more bits of these small values than a table of 2^(k / 65536) would.
  std::array<Master, fineEntries> fineStepMinus1Scaled;
  std::array<Master, fastLogEntries> fastLogOfReciprocal;          // -log2(r_i)
  std::array<Master, fastFineLogEntries> fastFineLogOfReciprocal;  // -log2(s_k)
};

// The tables at full width, built on the first call.
const MasterTables& masterTables();

}  // namespace calcmeter::soft
