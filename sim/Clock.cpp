/*
 * Reads the host's clocks in nanoseconds: the steady one, which does not step back, for measuring
 * spans, and the system one for the date, optionally shifted by the local UTC offset.
 */
#include "sim/Clock.h"

#include <chrono>
#include <ctime>

namespace sim {

int64_t HostClock::MonotonicNs() {
  using namespace std::chrono;
  return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

int64_t HostClock::WallNs() {
  using namespace std::chrono;
  return duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
}

int64_t HostClock::LocalWallNs() {
  const int64_t utcNs = WallNs();
  const std::time_t seconds = static_cast<std::time_t>(utcNs / kNsPerSecond);
  std::tm local{};
  if (localtime_r(&seconds, &local) == nullptr) {
    // Without a local offset, UTC is returned.
    return utcNs;
  }
  return utcNs + static_cast<int64_t>(local.tm_gmtoff) * kNsPerSecond;
}

}  // namespace sim
