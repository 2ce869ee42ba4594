/*
 * Supplies the bus timing's clocks and sleeps twice, once over the Win32 API and once over POSIX
 * and the C++ standard library; the preprocessor keeps one set. MonotonicNs reports an unreadable
 * clock as -1 at each reading, while FineClockUsable makes a trial reading, checks the resolution
 * too and puts the reason for a refusal in its argument. The only state is the cached counter
 * frequency on Windows and two replaceable clock calls elsewhere.
 */
#include "BusClock.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <time.h>

#include <chrono>
#include <thread>
#endif

namespace wirelink {

#if defined(_WIN32)

uint32_t TickCountMs() { return GetTickCount(); }

uint32_t CalibrationTickMs() { return GetTickCount(); }

int64_t MonotonicNs() {
  // The counter's frequency is fixed at boot; 0 where there is no counter.
  static const int64_t countsPerSecond = [] {
    LARGE_INTEGER frequency;
    return QueryPerformanceFrequency(&frequency) ? static_cast<int64_t>(frequency.QuadPart) : 0;
  }();
  LARGE_INTEGER counter;
  if (countsPerSecond <= 0 || !QueryPerformanceCounter(&counter)) {
    return -1;
  }
  // Whole seconds and the rest apart, so the product cannot overflow.
  const int64_t counts = static_cast<int64_t>(counter.QuadPart);
  // At 10,000,000 counts per second, 25,000,005 counts give 2 s plus 5,000,005 left over:
  // 2,000,000,000 + 500,000,500 ns.
  return counts / countsPerSecond * 1000000000 + counts % countsPerSecond * 1000000000 / countsPerSecond;
}

void SleepMs(uint32_t milliseconds) { Sleep(milliseconds); }

// Sleep takes whole milliseconds, so 1 to 1000 us become 1 ms and 1001 us become 2; plain division
// would turn 999 us into no wait.
void SleepUs(uint32_t microseconds) { Sleep((microseconds + 999u) / 1000u); }

bool FineClockUsable(std::string& reason) {
  LARGE_INTEGER frequency;
  LARGE_INTEGER counter;
  if (!QueryPerformanceFrequency(&frequency) || !QueryPerformanceCounter(&counter)) {
    reason = "the performance counter cannot be read";
    return false;
  }
  // 1000000000 / 1000 asks for at least 1,000,000 counts per second; exactly that many passes.
  if (frequency.QuadPart < 1000000000 / kFinestClockResolutionNs) {
    reason = "the performance counter is coarser than 1 us";
    return false;
  }
  return true;
}

#else

uint32_t TickCountMs() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  // The narrowing cast makes the wrap; an unsigned difference of two readings stays right across
  // it.
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

uint32_t CalibrationTickMs() {
  timespec now{};
  if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) != 0) {
    return TickCountMs();
  }
  return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000u +
                               static_cast<uint64_t>(now.tv_nsec) / 1000000u);
}

int64_t MonotonicNs() {
  timespec now{};
  if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) {
    return -1;
  }
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + static_cast<int64_t>(now.tv_nsec);
}

void SleepMs(uint32_t milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

void SleepUs(uint32_t microseconds) { std::this_thread::sleep_for(std::chrono::microseconds(microseconds)); }

namespace {
// Null selects the system's call. Only FineClockUsable consults these; MonotonicNs keeps reading
// the real clock.
ClockCall g_getResolution = nullptr;
ClockCall g_getTime = nullptr;
}  // namespace

void SetClockCallsForTesting(ClockCall getResolution, ClockCall getTime) {
  g_getResolution = getResolution;
  g_getTime = getTime;
}

bool FineClockUsable(std::string& reason) {
  const ClockCall getResolution = g_getResolution != nullptr ? g_getResolution : clock_getres;
  const ClockCall getTime = g_getTime != nullptr ? g_getTime : clock_gettime;
  timespec resolution{};
  timespec now{};
  if (getResolution(CLOCK_MONOTONIC, &resolution) != 0 || getTime(CLOCK_MONOTONIC, &now) != 0) {
    reason = "the monotonic clock cannot be read";
    return false;
  }
  // Seconds need their own test: a resolution of exactly 1 s has tv_nsec 0 and would otherwise
  // pass.
  if (resolution.tv_sec != 0 || resolution.tv_nsec > kFinestClockResolutionNs) {
    reason = "the monotonic clock's resolution (" + std::to_string(resolution.tv_sec) + " s " +
             std::to_string(resolution.tv_nsec) + " ns) is coarser than 1 us";
    return false;
  }
  return true;
}

#endif

}  // namespace wirelink
