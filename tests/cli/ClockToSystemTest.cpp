// clock --to-system: the system time set from the chip, in UTC and in a
// local time zone with summer time. The bench cannot show this (the tests run
// as root, and setting the machine's clock is not theirs to do).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <string>

#include "ClockInput.h"

namespace horalux {
namespace {

// Central European time with its summer time, spelt out so that no zone
// database is needed.
const char kCentralEurope[] = "CET-1CEST,M3.5.0,M10.5.0/3";

class ScopedZone {
 public:
  explicit ScopedZone(const char* zone) {
    if (const char* old = getenv("TZ")) saved_ = old, hadZone_ = true;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ScopedZone() {
    if (hadZone_) {
      setenv("TZ", saved_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::string saved_;
  bool hadZone_ = false;
};

TEST(ClockToSystem, SetsTheMomentTheChipShowsPlusWhatHasPassedSinceItsTick) {
  struct Case {
    const char* name;
    udevice::ClockRecord chip;  // Hour, Minute, Second, Day, WeekDay, Month, Year, bit 7, PM, 12-hour
    bool utc;
    int64_t expectedSeconds;  // UTC seconds of the chip's time
  };
  const Case cases[] = {
      {"utc", {12, 34, 56, 15, 3, 5, 24, 0, 0, 0}, true, 1715776496},
      {"local summer time (UTC+2)", {12, 34, 56, 15, 3, 5, 24, 0, 0, 0}, false, 1715769296},
      {"local winter time (UTC+1)", {12, 0, 0, 15, 1, 1, 24, 0, 0, 0}, false, 1705316400},
      {"12-hour PM", {12, 34, 56, 15, 3, 5, 24, 0, 1, 1}, true, 1715776496},
      {"12-hour AM", {12, 34, 56, 15, 3, 5, 24, 0, 0, 1}, true, 1715776496 - 12 * 3600},
  };
  const ScopedZone zone(kCentralEurope);
  constexpr int64_t kTickNs = 1000000000000LL;
  constexpr int64_t kSinceTickNs = 250000000;  // the read and the arithmetic took a quarter second
  for (const Case& c : cases) {
    EXPECT_EQ(SystemClockFromChip(c.chip, kTickNs, kTickNs + kSinceTickNs, c.utc),
              c.expectedSeconds * 1000000000LL + kSinceTickNs)
        << c.name;
  }
}

TEST(ClockToSystem, IsTheInverseOfTheCivilTimeShown) {
  const ScopedZone zone(kCentralEurope);
  for (const int64_t utcSeconds : {int64_t{1705316400}, int64_t{1715776496}, int64_t{1798761599}}) {
    for (const bool utc : {true, false}) {
      const SystemTime shown = ToSystemTime(utcSeconds * 1000000000LL, utc);
      EXPECT_EQ(FromCivilSeconds(shown.civilNs / 1000000000LL, utc), utcSeconds) << utcSeconds << " utc " << utc;
    }
  }
}

}  // namespace
}  // namespace horalux
