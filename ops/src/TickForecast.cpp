#include "TickForecast.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace chipops {

TickForecast ForecastTick(const std::vector<Tick>& ticks, int64_t chipSeconds) {
  TickForecast forecast;
  if (ticks.empty()) return forecast;
  // Back from the latest tick to the last time the chip was set.
  size_t begin = ticks.size() - 1;
  while (begin > 0 && ticks.size() - begin < static_cast<size_t>(kForecastTicks) &&
         std::abs(TickOffsetMs(ticks[begin], ticks[begin - 1])) * 1e6 <= kChipStepNs)
    --begin;
  if (ticks.size() - begin < static_cast<size_t>(kMinimumTicks)) return forecast;

  // Monotonic time (ms from the latest tick) on chip seconds (from the
  // latest tick), each tick weighed by the inverse of its window squared.
  const Tick& last = ticks.back();
  double sumW = 0, meanX = 0, meanY = 0;
  for (size_t i = begin; i < ticks.size(); ++i) {
    const double windowMs = static_cast<double>(ticks[i].windowNs > 0 ? ticks[i].windowNs : kDefaultWindowNs) / 1e6;
    const double w = 1 / (windowMs * windowMs);
    sumW += w;
    meanX += w * static_cast<double>(ticks[i].chipSeconds - last.chipSeconds);
    meanY += w * static_cast<double>(ticks[i].monotonicNs - last.monotonicNs) / 1e6;
  }
  meanX /= sumW;
  meanY /= sumW;
  double sxx = 0, sxy = 0;
  for (size_t i = begin; i < ticks.size(); ++i) {
    const double windowMs = static_cast<double>(ticks[i].windowNs > 0 ? ticks[i].windowNs : kDefaultWindowNs) / 1e6;
    const double w = 1 / (windowMs * windowMs);
    const double dx = static_cast<double>(ticks[i].chipSeconds - last.chipSeconds) - meanX;
    sxx += w * dx * dx;
    sxy += w * dx * (static_cast<double>(ticks[i].monotonicNs - last.monotonicNs) / 1e6 - meanY);
  }
  if (sxx <= 0) return forecast;
  const double periodMs = sxy / sxx;
  if (periodMs < 800 || periodMs > 1200) return forecast;  // not a second: the ticks do not belong together
  const double x = static_cast<double>(chipSeconds - last.chipSeconds);
  const double yMs = meanY + periodMs * (x - meanX);
  // Each tick lies evenly anywhere in its window: a variance of window^2 / 12,
  // or more when the ticks stray further from the line (the reads' own
  // timing, a crystal that wanders).
  double weightedSsr = 0;
  size_t n = 0;
  for (size_t i = begin; i < ticks.size(); ++i, ++n) {
    const double windowMs = static_cast<double>(ticks[i].windowNs > 0 ? ticks[i].windowNs : kDefaultWindowNs) / 1e6;
    const double r = static_cast<double>(ticks[i].monotonicNs - last.monotonicNs) / 1e6 -
                     (meanY + periodMs * (static_cast<double>(ticks[i].chipSeconds - last.chipSeconds) - meanX));
    weightedSsr += r * r / (windowMs * windowMs);
  }
  const double spread = n > 2 ? std::max(1.0, weightedSsr / static_cast<double>(n - 2) * 12) : 1.0;
  const double varianceMs2 = (1 / sumW + (x - meanX) * (x - meanX) / sxx) / 12 * spread;
  forecast.valid = true;
  forecast.monotonicNs = last.monotonicNs + std::llround(yMs * 1e6);
  forecast.sigmaNs = std::llround(std::sqrt(varianceMs2) * 1e6);
  return forecast;
}

}  // namespace chipops
