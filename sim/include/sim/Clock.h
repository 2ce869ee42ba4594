// Where the bench gets its time from. The chip's clock, the counter, the
// temperature drift and the trace timestamps all read one Clock, so a test can
// inject a ManualClock and step time without sleeping.
#pragma once

#include <cstdint>

namespace sim {

inline constexpr int64_t kNsPerSecond = 1000000000;

class Clock {
 public:
  virtual ~Clock() = default;

  // A steady count of nanoseconds that never goes back (arbitrary origin).
  virtual int64_t MonotonicNs() = 0;

  // The host's wall clock: nanoseconds since 1970-01-01 00:00:00 UTC.
  virtual int64_t WallNs() = 0;

  // The host's civil (local) time: nanoseconds since 1970-01-01 00:00:00 on
  // the local calendar, i.e. WallNs with the zone's present offset added.
  virtual int64_t LocalWallNs() = 0;
};

// The host's clocks: steady_clock and the system clock in the local zone.
class HostClock : public Clock {
 public:
  int64_t MonotonicNs() override;
  int64_t WallNs() override;
  int64_t LocalWallNs() override;
};

// A clock that moves only when told to; all readings move together. The
// zone's offset (local minus UTC) is fixed; UTC by default.
class ManualClock : public Clock {
 public:
  explicit ManualClock(int64_t wallNs = 0, int64_t zoneOffsetNs = 0) : wallNs_(wallNs), zoneOffsetNs_(zoneOffsetNs) {}

  int64_t MonotonicNs() override { return monotonicNs_; }
  int64_t WallNs() override { return wallNs_; }
  int64_t LocalWallNs() override { return wallNs_ + zoneOffsetNs_; }

  void AdvanceNs(int64_t ns) {
    monotonicNs_ += ns;
    wallNs_ += ns;
  }
  void AdvanceSeconds(int64_t seconds) { AdvanceNs(seconds * kNsPerSecond); }

 private:
  int64_t monotonicNs_ = 0;
  int64_t wallNs_;
  int64_t zoneOffsetNs_;
};

}  // namespace sim
