// The rate fit on synthetic ticks: a chip with a known rate error, read with
// known noise, with the system's or the chip's clock stepped on the way.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "DriftFit.h"

namespace {

using chipops::DriftResult;
using chipops::FitDrift;
using chipops::Tick;

constexpr int64_t kNs = 1000000000;
constexpr int64_t kChipStart = 1718452800;  // 2024-06-15 12:00:00

struct DriftRun {
  const char* name;
  double ppm;  // the chip's true rate error
  int ticks;
  int64_t noiseNs;       // each tick read up to this far off, either way
  int stepAt;            // tick from which a step applies (-1: none)
  int64_t systemStepNs;  // the system's civil time stepped by this
  int64_t chipStepS;     // the chip's time set forward by this
  double offsetS;        // chip minus system, at every tick
  // expected
  bool valid;
  int usedTicks;
  bool systemStepped;
  bool chipStepped;
  double ppmTolerance;    // |measured - true|
  double maxUncertainty;  // the reported one standard error
};

// Ticks of a chip running ppm fast: its k-th second begins at k / (1 + ppm)
// seconds of the system's. The noise is a fixed pseudo-random sequence.
std::vector<Tick> MakeTicks(const DriftRun& run) {
  std::vector<Tick> ticks;
  uint32_t state = 12345;
  const int64_t bootNs = 5000 * kNs;  // the monotonic clock's origin is arbitrary
  for (int k = 0; k < run.ticks; ++k) {
    state = state * 1103515245u + 12345u;
    const double unit = static_cast<double>(state >> 8) / static_cast<double>(1u << 24) * 2 - 1;  // -1..1
    const int64_t trueNs = static_cast<int64_t>(std::llround(k * 1e9 / (1 + run.ppm * 1e-6)));
    const bool stepped = run.stepAt >= 0 && k >= run.stepAt;
    Tick tick;
    tick.monotonicNs = bootNs + trueNs + static_cast<int64_t>(unit * static_cast<double>(run.noiseNs));
    tick.chipSeconds = kChipStart + k + (stepped ? run.chipStepS : 0);
    // The system's civil time at the true moment: the chip's time less the offset.
    tick.systemNs = kChipStart * kNs + trueNs - static_cast<int64_t>(run.offsetS * 1e9) +
                    (tick.monotonicNs - bootNs - trueNs) + (stepped ? run.systemStepNs : 0);
    ticks.push_back(tick);
  }
  return ticks;
}

TEST(FitDrift, Table) {
  const DriftRun runs[] = {
      {"exact 10000 ppm", 10000, 30, 0, -1, 0, 0, 0.0, true, 30, false, false, 1e-3, 1e-3},
      {"exact -100000 ppm", -100000, 10, 0, -1, 0, 0, 0.0, true, 10, false, false, 1e-3, 1e-3},
      {"exact 0 ppm, chip 2.5 s ahead", 0, 5, 0, -1, 0, 0, 2.5, true, 5, false, false, 1e-3, 1e-3},
      // The bracket of a real read: +-6 ms. Over 30 ticks that gives tens of
      // ppm; over ten minutes about one.
      {"noisy 10000 ppm, 30 s", 10000, 30, 6000000, -1, 0, 0, 0.0, true, 30, false, false, 250, 120},
      {"noisy -3 ppm, 10 min", -3, 600, 6000000, -1, 0, 0, 0.0, true, 600, false, false, 2, 1},
      {"system clock stepped 1 s", 50, 40, 0, 20, kNs, 0, 0.0, true, 40, true, false, 1e-3, 1e-3},
      {"system clock slewed, not stepped", 50, 40, 0, 20, 5000000, 0, 0.0, true, 40, false, false, 1e-3, 1e-3},
      {"chip set an hour on", 200, 40, 0, 25, 0, 3600, 0.0, true, 15, false, true, 1e-3, 1e-3},
      {"two ticks", 10, 2, 0, -1, 0, 0, 0.0, false, 2, false, false, 0, 0},
      {"no ticks", 10, 0, 0, -1, 0, 0, 0.0, false, 0, false, false, 0, 0},
  };
  for (const DriftRun& run : runs) {
    SCOPED_TRACE(run.name);
    const DriftResult result = FitDrift(MakeTicks(run));
    EXPECT_EQ(result.valid, run.valid);
    EXPECT_EQ(result.ticks, run.usedTicks);
    EXPECT_EQ(result.systemClockStepped, run.systemStepped);
    EXPECT_EQ(result.chipClockStepped, run.chipStepped);
    if (!run.valid) continue;
    EXPECT_NEAR(result.ppm, run.ppm, run.ppmTolerance);
    EXPECT_LE(result.ppmUncertainty, run.maxUncertainty);
    if (run.noiseNs > 0) {
      // The uncertainty is honest: the error lies within three of it, and it
      // is not vanishingly small for noisy data.
      EXPECT_LE(std::fabs(result.ppm - run.ppm), 3 * result.ppmUncertainty);
      EXPECT_GT(result.ppmUncertainty, run.maxUncertainty / 10);
    }
    if (run.stepAt < 0 && run.noiseNs == 0) {
      // The offset at the first tick, plus what the chip gained since.
      const std::vector<Tick> ticks = MakeTicks(run);
      EXPECT_NEAR(result.offsetSeconds, run.offsetS + chipops::TickOffsetMs(ticks.back(), ticks.front()) / 1e3, 1e-6);
    }
  }
}

TEST(FitDrift, TheLineRunsThroughExactTicks) {
  const DriftRun run{"line", 10000, 11, 0, -1, 0, 0, 0.0, true, 11, false, false, 0, 0};
  const std::vector<Tick> ticks = MakeTicks(run);
  const DriftResult result = FitDrift(ticks);
  for (const Tick& tick : ticks) {
    const double x = static_cast<double>(tick.monotonicNs - result.firstMonotonicNs) / 1e9;
    EXPECT_NEAR(chipops::TickOffsetMs(tick, ticks.front()), result.interceptMs + result.ppm * 1e-3 * x, 1e-6);
  }
  // Ten chip seconds 1% fast take 10/1.01 s: the chip is 99 ms ahead.
  EXPECT_NEAR(chipops::TickOffsetMs(ticks.back(), ticks.front()), 10000 - 10000 / 1.01, 1e-6);
}

TEST(FitDrift, WeighsEachTickByItsWindow) {
  // Every other tick is located to 0.4 ms, the rest to 30 ms: the line
  // follows the narrow ones, and the uncertainty is theirs.
  const DriftRun run{"mixed", 37, 100, 0, -1, 0, 0, 0.0, true, 100, false, false, 0, 0};
  std::vector<Tick> ticks = MakeTicks(run);
  uint32_t state = 777;
  for (size_t k = 0; k < ticks.size(); ++k) {
    state = state * 1103515245u + 12345u;
    const double unit = static_cast<double>(state >> 8) / static_cast<double>(1u << 24) - 0.5;  // -0.5..0.5
    ticks[k].windowNs = k % 2 == 0 ? 400000 : 30000000;
    ticks[k].monotonicNs += static_cast<int64_t>(unit * static_cast<double>(ticks[k].windowNs));
  }
  const DriftResult result = FitDrift(ticks);
  ASSERT_TRUE(result.valid);
  EXPECT_NEAR(result.ppm, 37, 3);
  EXPECT_LT(result.ppmUncertainty, 1.5);
  EXPECT_LE(std::fabs(result.ppm - 37), 3 * result.ppmUncertainty);
}

}  // namespace
