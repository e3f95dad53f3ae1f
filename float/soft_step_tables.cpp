#include "float/soft_step_tables.hpp"

namespace calcmeter::soft {

namespace {

// ln 2 = 2 atanh(1/3) = 2 * sum of 3^-(2k+1) / (2k+1).
Master masterLn2() {
  Master sum;
  Master power = divideBy(Master::whole(1), 3);
  for (std::uint64_t k = 0; !power.isZero(); ++k) {
    sum = sum + divideBy(power, 2 * k + 1);
    power = divideBy(power, 9);
  }
  return sum + sum;
}

// ln(a / b) = 2 atanh((a - b) / (a + b)), for positive integers a and b of similar size.
Master masterLnRatio(std::uint64_t a, std::uint64_t b) {
  const bool negative = a < b;
  const Master s = divideBy(Master::whole(static_cast<std::int64_t>(negative ? b - a : a - b)), a + b);
  const Master s2 = s * s;
  Master sum;
  Master power = s;
  for (std::uint64_t k = 0; !power.isZero(); ++k) {
    sum = sum + divideBy(power, 2 * k + 1);
    power = power * s2;
  }
  sum = sum + sum;
  return negative ? -sum : sum;
}

// 1 / v by Newton's iteration y <- y (2 - v y), from y = 1; for v in (0.5, 1).
Master masterReciprocal(const Master& v) {
  Master y = Master::whole(1);
  for (int i = 0; i < 12; ++i) y = y * (Master::whole(2) - v * y);
  return y;
}

}  // namespace

const MasterTables& masterTables() {
  static const MasterTables tables = [] {
    MasterTables t;
    t.ln2 = masterLn2();
    t.log2e = masterReciprocal(t.ln2);
    for (int k = 0; k < logTerms(masterLimbs); ++k) {
      const Master c = divideBy(t.log2e, static_cast<std::uint64_t>(k + 1));
      t.values.logCoefficients[static_cast<std::size_t>(k)] = (k % 2 == 0) ? c : -c;
    }
    for (int j = logFirst; j <= logLast; ++j) {
      const Master lnR = masterLnRatio(reciprocalNumerator(j), std::uint64_t{1} << 16);
      t.values.logOfReciprocal[static_cast<std::size_t>(j - logFirst)] = -(lnR * t.log2e);
    }
    // r_i from 1 down to 1/2: up to i = 53 the r_j of the table above; beyond, below 0.707,
    // -log2 r_i = 1 - log2 2 r_i, from a ratio within 1 to 1.414, where the series converges fast.
    for (int i = 0; i < fastLogEntries; ++i) {
      t.fastLogOfReciprocal[static_cast<std::size_t>(i)] =
          i <= logLast ? t.values.logOfReciprocal[static_cast<std::size_t>(i - logFirst)]
                       : Master::whole(1) - masterLnRatio(reciprocalNumerator(i), std::uint64_t{1} << 15) * t.log2e;
    }
    for (int k = -fastFineLogLast; k <= fastFineLogLast; ++k) {
      const Master lnS = masterLnRatio(fastFineLogReciprocal(k), std::uint64_t{1} << 17);
      t.fastFineLogOfReciprocal[static_cast<std::size_t>(k + fastFineLogLast)] = -(lnS * t.log2e);
    }
    Master term = t.ln2;
    for (int k = 0; k < expTerms(masterLimbs); ++k) {
      t.values.expCoefficients[static_cast<std::size_t>(k)] = term;
      term = divideBy(term * t.ln2, static_cast<std::uint64_t>(k + 2));
    }
    // 2^(1/256) = e^(ln 2 / 256) by its series, then its powers.
    const Master step = divideBy(t.ln2, 256);
    Master root = Master::whole(1);
    Master power = Master::whole(1);
    for (std::uint64_t n = 1; !power.isZero(); ++n) {
      power = divideBy(power * step, n);
      root = root + power;
    }
    t.values.twoToThe[0] = Master::whole(1);
    for (std::size_t i = 1; i <= 256; ++i) t.values.twoToThe[i] = t.values.twoToThe[i - 1] * root;
    // 2^(+-1/65536) = e^(+-ln 2 / 65536) by its series (the terms' signs alternate for the minus
    // sign), then their powers.
    const Master fine = divideBy(t.ln2, fineSteps);
    Master up = Master::whole(1);
    Master down = Master::whole(1);
    power = Master::whole(1);
    for (std::uint64_t n = 1; !power.isZero(); ++n) {
      power = divideBy(power * fine, n);
      up = up + power;
      down = n % 2 == 0 ? down + power : down - power;
    }
    Master upPower = Master::whole(1);
    Master downPower = Master::whole(1);
    const Master scale = Master::whole(256);
    t.fineStepMinus1Scaled[fineLast] = Master{};
    for (std::size_t k = 1; k <= fineLast; ++k) {
      upPower = upPower * up;
      downPower = downPower * down;
      t.fineStepMinus1Scaled[fineLast + k] = (upPower - Master::whole(1)) * scale;
      t.fineStepMinus1Scaled[fineLast - k] = (downPower - Master::whole(1)) * scale;
    }
    return t;
  }();
  return tables;
}

}  // namespace calcmeter::soft
