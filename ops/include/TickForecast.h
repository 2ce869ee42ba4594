// Where the chip's next tick falls: a weighted line through its latest ticks
// (those since its time was last set), with how far off that may be. Pure
// arithmetic, for the drift meter's tracking.
#pragma once

#include <cstdint>
#include <vector>

#include "DriftFit.h"

namespace chipops {

// The line runs through at most this many of the latest ticks: enough for
// a forecast far better than one read, few enough that a crystal's rate
// that wanders with its temperature is followed.
inline constexpr int kForecastTicks = 200;

struct TickForecast {
  bool valid = false;       // at least kMinimumTicks ticks since the chip's time was set, a plausible second
  int64_t monotonicNs = 0;  // the moment the chip's seconds become the asked value
  int64_t sigmaNs = 0;      // one standard error of that moment, from the ticks' windows
};

// The forecast for the tick after which the chip reads chipSeconds.
TickForecast ForecastTick(const std::vector<Tick>& ticks, int64_t chipSeconds);

}  // namespace chipops
