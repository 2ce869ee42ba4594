// The system's clocks as the drift measurement reads them on this machine:
// the monotonic clock (CLOCK_MONOTONIC) and the civil time, local or UTC.
// The program, horalux and the Python package all measure with these.
#pragma once

#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <cstdint>

#include "DriftMeter.h"

namespace chipops {

// The system's civil time (local, or UTC) of a moment given in UTC
// nanoseconds, as calendar fields and as nanoseconds since 1970-01-01
// 00:00:00 on that calendar: the local time's offset from UTC at that
// moment, summer time included, is added.
struct SystemTime {
  struct tm fields;
  int64_t civilNs;
};

SystemTime ToSystemTime(int64_t utcNs, bool utc);

class HostClocks final : public SystemClocks {
 public:
  // utc: the civil time is UTC rather than the system's local time.
  explicit HostClocks(bool utc = false) : utc_(utc) {}
  ~HostClocks() { EndUrgent(); }
  HostClocks(const HostClocks&) = delete;
  HostClocks& operator=(const HostClocks&) = delete;

  int64_t MonotonicNs() override;
  int64_t CivilNs() override;
  // The calling thread under the real-time FIFO policy at its lowest
  // priority, which wakes it on time however busy the machine is; back to
  // its own policy and priority after. Where the system refuses it (no
  // privilege for real-time policies) nothing changes; a thread already
  // under a real-time policy is left as it is.
  void BeginUrgent() override;
  void EndUrgent() override;

 private:
  bool utc_;
  bool urgent_ = false;
  pthread_t thread_{};
  int policy_ = 0;
  sched_param priority_{};
};

}  // namespace chipops
