// How fast the chip's clock runs against the system's: a straight line fitted
// through the chip's ticks. Pure arithmetic, no bus and no clock of its own.
#pragma once

#include <cstdint>
#include <vector>

namespace chipops {

// One tick of the chip: the moment its seconds changed, as the system saw it.
struct Tick {
  int64_t monotonicNs = 0;  // the system's monotonic clock at the tick (best estimate)
  int64_t systemNs = 0;     // the system's civil time at that moment, ns since 1970-01-01 on its calendar
  int64_t chipSeconds = 0;  // the chip's time after the tick, seconds since 1970-01-01 on its calendar
  // How far monotonicNs may be off: the tick lies anywhere in a window this
  // wide around it, all places alike. The fit weighs each tick by the inverse
  // of its window squared; 0 means kDefaultWindowNs.
  int64_t windowNs = 0;
};

// Moves between neighbouring ticks larger than these are steps, not drift.
inline constexpr int64_t kSystemStepNs = 20000000;     // 20 ms: far above the jitter of reading two clocks
inline constexpr int64_t kChipStepNs = 500000000;      // 0.5 s: the chip's time was written
inline constexpr int kMinimumTicks = 3;                // a line and a spread of its residuals
inline constexpr int64_t kDefaultWindowNs = 10000000;  // two reads of registers 0-6 back to back

struct DriftResult {
  int ticks = 0;                    // ticks the line runs through
  bool valid = false;               // at least kMinimumTicks ticks spanning some time
  double ppm = 0;                   // the chip's rate error: positive when it gains
  double ppmUncertainty = 0;        // one standard error of ppm
  double offsetSeconds = 0;         // chip minus system at the last tick, from the line
  double elapsedSeconds = 0;        // monotonic time from the first to the last tick used
  double residualMs = 0;            // root mean square of the ticks' distance from the line
  bool systemClockStepped = false;  // the system's civil time jumped against its monotonic clock
  bool chipClockStepped = false;    // the chip's time jumped: only the ticks after the last jump count
  // The line itself, for a chart: offset(ms) = interceptMs + ppm * 1e-3 * seconds after the first tick used.
  double interceptMs = 0;
  int64_t firstMonotonicNs = 0;
};

// Fits offset = chip time elapsed - monotonic time elapsed against monotonic
// time elapsed by least squares weighted by the ticks' windows; the slope is
// the rate error, its uncertainty comes from the weighted residuals. The monotonic
// clock is the reference because the system's civil time may be stepped
// (which is reported, not fitted). Ticks must come in monotonic order.
DriftResult FitDrift(const std::vector<Tick>& ticks);

// A tick's offset from the first tick used, in milliseconds: what a chart plots.
double TickOffsetMs(const Tick& tick, const Tick& first);

}  // namespace chipops
