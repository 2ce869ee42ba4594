/*
 * Fits a weighted straight line through the chip's offset against the monotonic clock; its slope
 * is the drift. Ticks must come in time order. They are first searched for steps of either clock,
 * and only those after the chip's last step enter the fit. The line then also smooths the latest
 * offset from the system's time.
 */
#include "DriftFit.h"

#include <cmath>
#include <cstdlib>

namespace chipops {
namespace {

constexpr double kNsPerSecond = 1e9;

// The inverse of the tick's window squared, the window in milliseconds.
double Weight(const Tick& tick) {
  // A missing window counts as the default. Twice the window gives a quarter of the weight.
  const double windowMs = static_cast<double>(tick.windowNs > 0 ? tick.windowNs : kDefaultWindowNs) / 1e6;
  return 1 / (windowMs * windowMs);
}

}  // namespace

// Positive when the chip gained on the host since first. The subtraction is done in whole
// nanoseconds, so large clock values lose no precision.
double TickOffsetMs(const Tick& tick, const Tick& first) {
  const int64_t chipNs = (tick.chipSeconds - first.chipSeconds) * 1000000000;
  const int64_t hostNs = tick.monotonicNs - first.monotonicNs;
  return static_cast<double>(chipNs - hostNs) / 1e6;
}

DriftResult FitDrift(const std::vector<Tick>& ticks) {
  DriftResult result;
  size_t begin = 0;
  for (size_t i = 1; i < ticks.size(); ++i) {
    // System less monotonic time stays nearly constant unless the system clock is set. Such a step
    // is only flagged, as the slope does not use system time.
    const int64_t systemStep =
        (ticks[i].systemNs - ticks[i].monotonicNs) - (ticks[i - 1].systemNs - ticks[i - 1].monotonicNs);
    if (std::llabs(systemStep) > kSystemStepNs) result.systemClockStepped = true;
    if (std::abs(TickOffsetMs(ticks[i], ticks[i - 1])) * 1e6 > kChipStepNs) {
      result.chipClockStepped = true;
      // Ticks before a set chip time lie on another line, so the fit restarts here; the last step
      // wins.
      begin = i;
    }
  }
  const size_t n = ticks.size() - begin;
  result.ticks = static_cast<int>(n);
  if (n == 0) return result;
  const Tick& first = ticks[begin];
  const Tick& last = ticks.back();
  result.firstMonotonicNs = first.monotonicNs;
  result.elapsedSeconds = static_cast<double>(last.monotonicNs - first.monotonicNs) / kNsPerSecond;

  // Least squares of y (ms) on x (s), each tick weighed by the inverse of
  // its window squared, centred for precision.
  double sumW = 0, meanX = 0, meanY = 0;
  for (size_t i = begin; i < ticks.size(); ++i) {
    const double w = Weight(ticks[i]);
    sumW += w;
    meanX += w * static_cast<double>(ticks[i].monotonicNs - first.monotonicNs) / kNsPerSecond;
    meanY += w * TickOffsetMs(ticks[i], first);
  }
  meanX /= sumW;
  meanY /= sumW;
  double sxx = 0, sxy = 0;
  for (size_t i = begin; i < ticks.size(); ++i) {
    const double w = Weight(ticks[i]);
    const double dx = static_cast<double>(ticks[i].monotonicNs - first.monotonicNs) / kNsPerSecond - meanX;
    sxx += w * dx * dx;
    sxy += w * dx * (TickOffsetMs(ticks[i], first) - meanY);
  }
  // Too few ticks, or all at one moment, give no slope. The last tick's raw offset is still
  // reported, with valid left unset.
  if (n < static_cast<size_t>(kMinimumTicks) || sxx <= 0) {
    result.offsetSeconds = static_cast<double>(last.chipSeconds * 1000000000 - last.systemNs) / kNsPerSecond;
    return result;
  }
  const double slopeMsPerS = sxy / sxx;  // ms per s = 1000 ppm
  const double interceptMs = meanY - slopeMsPerS * meanX;
  double ssr = 0, weightedSsr = 0;
  for (size_t i = begin; i < ticks.size(); ++i) {
    const double x = static_cast<double>(ticks[i].monotonicNs - first.monotonicNs) / kNsPerSecond;
    const double r = TickOffsetMs(ticks[i], first) - (interceptMs + slopeMsPerS * x);
    ssr += r * r;
    weightedSsr += Weight(ticks[i]) * r * r;
  }
  result.valid = true;
  result.ppm = slopeMsPerS * 1000;
  // Two degrees of freedom go to slope and intercept, so kMinimumTicks must stay above 2 or this
  // divides by zero.
  result.ppmUncertainty = std::sqrt(weightedSsr / static_cast<double>(n - 2) / sxx) * 1000;
  result.residualMs = std::sqrt(ssr / static_cast<double>(n));
  result.interceptMs = interceptMs;
  // The last tick's offset with its reading error taken out by the line.
  const double lastX = result.elapsedSeconds;
  // With the line at 2.0 ms and the last tick at 2.3 ms, the correction is -0.3 ms.
  const double correctionMs = interceptMs + slopeMsPerS * lastX - TickOffsetMs(last, first);
  result.offsetSeconds =
      static_cast<double>(last.chipSeconds * 1000000000 - last.systemNs) / kNsPerSecond + correctionMs / 1e3;
  return result;
}

}  // namespace chipops
