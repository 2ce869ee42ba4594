// The duration of horalux clock --drift.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "Drift.h"

namespace {

// Pins both ends of the accepted range: 5 s and 7d pass, 4s and 8d do not. A bare number counts as
// seconds, and units are lower case only.
TEST(DriftDuration, Table) {
  const struct {
    const char* text;
    int64_t seconds;  // -1: refused
  } cases[] = {
      {"30s", 30},  {"10m", 600}, {"1h", 3600}, {"90", 90},        {"5", 5},     {"7d", 604800},
      {"4s", -1},   {"8d", -1},   {"", -1},     {"m", -1},         {"10 m", -1}, {"-5m", -1},
      {"1.5h", -1}, {"10M", -1},  {"1hh", -1},  {"99999999h", -1},
  };
  for (const auto& c : cases) {
    int64_t seconds = -1;
    const bool parsed = horalux::ParseDuration(c.text, seconds);
    EXPECT_EQ(parsed, c.seconds >= 0) << c.text;
    // What a refused text leaves in seconds is not checked.
    if (parsed) {
      EXPECT_EQ(seconds, c.seconds) << c.text;
    }
  }
}

}  // namespace
