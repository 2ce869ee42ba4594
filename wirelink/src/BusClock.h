// The clocks of the bus timing: the millisecond clock of the calibration, the
// fine monotonic clock that keeps every delay at least one half period long,
// and the pause after each STOP.
#pragma once

#include <cstdint>
#include <string>

#if !defined(_WIN32)
#include <time.h>
#endif

namespace wirelink {

// Milliseconds of a monotonic clock, wrapping modulo 2^32 like a tick count.
uint32_t TickCountMs();

// The millisecond clock the delay calibration times its counting loop with.
// On Linux it counts the calling thread's CPU time: on a busy machine the
// loop is preempted, and wall time would count those pauses as loop time,
// calibrate too few iterations and so run the bus faster than 100 kHz. CPU
// time measures the loop itself; a delay that is preempted later only runs
// longer, which the bus tolerates. Windows keeps its tick count.
uint32_t CalibrationTickMs();

// Nanoseconds of a fine monotonic clock (Linux: CLOCK_MONOTONIC; Windows:
// the performance counter), or -1 where the platform has none. Only
// differences between two readings mean anything.
int64_t MonotonicNs();

// Whether MonotonicNs can keep the half-period floor: it reads, and its
// resolution is 1 us or finer. False with the reason otherwise; a bus is then
// not run at all, since the counting loop alone may run it too fast.
constexpr int64_t kFinestClockResolutionNs = 1000;
bool FineClockUsable(std::string& reason);

#if !defined(_WIN32)
// Test seam: the clock_getres and clock_gettime that FineClockUsable asks
// (null: the system's).
using ClockCall = int (*)(clockid_t, timespec*);
void SetClockCallsForTesting(ClockCall getResolution, ClockCall getTime);
#endif

// Sleeps the calling thread for at least the given milliseconds.
void SleepMs(uint32_t milliseconds);
// Sleeps the calling thread for at least the given microseconds (Windows:
// rounded up to whole milliseconds).
void SleepUs(uint32_t microseconds);

}  // namespace wirelink
