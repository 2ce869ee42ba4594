// The millisecond clock of the calibration and the pause after each STOP.
#pragma once

#include <cstdint>

namespace wirelink {

// Milliseconds of a monotonic clock, wrapping modulo 2^32 like a tick count.
uint32_t TickCountMs();

// Sleeps the calling thread for at least the given milliseconds.
void SleepMs(uint32_t milliseconds);

}  // namespace wirelink
