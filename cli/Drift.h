// horalux clock --drift: the chip's rate error against the system's clock.
#pragma once

#include <cstdint>
#include <string>

#include "Options.h"

namespace horalux {

// "30s", "10m", "1h" or plain seconds ("90"): 5 s to 7 days. False for
// anything else.
bool ParseDuration(const std::string& text, int64_t& seconds);

struct DriftOptions {
  int64_t seconds = 0;
  bool json = false;
  std::string csvPath;  // empty: no CSV
  bool utc = false;
};

int MeasureDrift(const CommonOptions& options, const DriftOptions& drift);

}  // namespace horalux
