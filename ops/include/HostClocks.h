// The system's clocks as the drift measurement reads them on this machine:
// the monotonic clock (CLOCK_MONOTONIC) and the civil time, local or UTC.
// The program, horalux and the Python package all measure with these.
#pragma once

#include <cstdint>

#include "DriftMeter.h"

namespace chipops {

class HostClocks final : public SystemClocks {
 public:
  // utc: the civil time is UTC rather than the system's local time.
  explicit HostClocks(bool utc = false) : utc_(utc) {}
  int64_t MonotonicNs() override;
  int64_t CivilNs() override;

 private:
  bool utc_;
};

}  // namespace chipops
