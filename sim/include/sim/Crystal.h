// The chip's crystal: WIRELINK_SIM_PPM makes the chip's time base run that
// many parts per million fast (positive) or slow (negative) against the
// host's clock, so that a drift measurement has a known answer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "sim/Clock.h"

namespace sim {

inline constexpr int32_t kMaxCrystalPpm = 100000;

// A signed decimal integer -100000..100000 ("+" or "-" optional), nothing
// else: no spaces, no fraction, no exponent. False with a message otherwise.
bool ParsePpm(const std::string& text, int32_t& ppm, std::string& error);

// A clock whose monotonic count runs ppm parts per million fast against its
// base, from the moment it is made; its wall clocks are the base's (they only
// seed the chip's time).
class CrystalClock : public Clock {
 public:
  CrystalClock(std::shared_ptr<Clock> base, int32_t ppm);

  int64_t MonotonicNs() override;
  int64_t WallNs() override { return base_->WallNs(); }
  int64_t LocalWallNs() override { return base_->LocalWallNs(); }

 private:
  std::shared_ptr<Clock> base_;
  int32_t ppm_;
  int64_t originNs_;
};

}  // namespace sim
