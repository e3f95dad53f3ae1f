#pragma once
// A zero-crossing analyser for square-wave tones: finds the sounding stretch, measures each
// half period between interpolated zero crossings and groups runs of equal half periods into
// tones, giving each tone's pitch and length and the longest half period (a gap shows as one).
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

namespace calcmeter::testing {

struct MeasuredTone {
  double frequency = 0;  // Hz
  double lengthMs = 0;
};

struct ToneAnalysis {
  std::vector<MeasuredTone> tones;
  double onsetMs = -1;             // first loud sample, from the start of the samples
  double longestHalfPeriodMs = 0;  // within the sounding stretch
};

inline ToneAnalysis analyseTones(const std::vector<std::int16_t>& s, double rate, int loud = 2000) {
  ToneAnalysis result;
  std::size_t first = 0, last = 0;
  bool found = false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (std::abs(s[i]) >= loud) {
      if (!found) first = i;
      found = true;
      last = i;
    }
  }
  if (!found) return result;
  result.onsetMs = 1000.0 * static_cast<double>(first) / rate;
  std::vector<double> crossings;
  for (std::size_t i = first; i < last; ++i) {
    const double a = s[i], b = s[i + 1];
    if ((a > 0) != (b > 0)) crossings.push_back(static_cast<double>(i) + a / (a - b));
  }
  // Runs of half periods within 15% of the run's mean form a tone; short runs are the half
  // periods that straddle a pitch change.
  struct Run {
    std::size_t from, to;  // crossing indices
    double sum;
  };
  std::vector<Run> runs;
  for (std::size_t j = 0; j + 1 < crossings.size(); ++j) {
    const double h = crossings[j + 1] - crossings[j];
    result.longestHalfPeriodMs = std::max(result.longestHalfPeriodMs, 1000.0 * h / rate);
    if (!runs.empty()) {
      Run& r = runs.back();
      const double mean = r.sum / static_cast<double>(r.to - r.from);
      if (std::abs(h - mean) <= 0.15 * mean) {
        r.to = j + 1;
        r.sum += h;
        continue;
      }
    }
    runs.push_back({j, j + 1, h});
  }
  std::vector<Run> tones;
  for (const Run& r : runs) {
    if (r.to - r.from >= 6) tones.push_back(r);
  }
  for (std::size_t t = 0; t < tones.size(); ++t) {
    const Run& r = tones[t];
    const double start = t == 0 ? static_cast<double>(first)
                                : (crossings[tones[t - 1].to] + crossings[r.from]) / 2;
    const double end = t + 1 == tones.size() ? static_cast<double>(last + 1)
                                             : (crossings[r.to] + crossings[tones[t + 1].from]) / 2;
    const double halfPeriod = r.sum / static_cast<double>(r.to - r.from);
    result.tones.push_back({rate / (2 * halfPeriod), 1000.0 * (end - start) / rate});
  }
  return result;
}

// The title signal as the speaker must play it: four tones of 33 service ticks.
inline constexpr double titleToneMs = 33 * 2048 * 1000.0 / 1193180;
inline const std::vector<double> titleFrequencies = {1193180.0 / 662, 1193180.0 / 994, 1193180.0 / 795,
                                                     1193180.0 / 596};


// Four tones at 1,802.4, 1,200.4, 1,500.9 and 2,002.0 Hz within 0.5%, each 56.6 ms within
// 1 ms, with no gap: no half period longer than the lowest tone's.
inline void expectTitleSignal(const ToneAnalysis& a) {
  ASSERT_GE(a.onsetMs, 0) << "no sound";
  ASSERT_EQ(a.tones.size(), titleFrequencies.size());
  for (std::size_t t = 0; t < a.tones.size(); ++t) {
    EXPECT_NEAR(a.tones[t].frequency, titleFrequencies[t], titleFrequencies[t] * 0.005) << "tone " << t;
    EXPECT_NEAR(a.tones[t].lengthMs, titleToneMs, 1.0) << "tone " << t;
  }
  EXPECT_LT(a.longestHalfPeriodMs, 1000.0 / (2 * titleFrequencies[1]) * 1.1);
}

}  // namespace calcmeter::testing
