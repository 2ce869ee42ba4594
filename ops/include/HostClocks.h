// The system's clocks as the drift measurement reads them on this machine:
// the monotonic clock (CLOCK_MONOTONIC) and the civil time, local or UTC.
// The program, horalux and the Python package all measure with these.
#pragma once

#include <pthread.h>
#include <sched.h>

#include <cstdint>

#include "DriftMeter.h"

namespace chipops {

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
