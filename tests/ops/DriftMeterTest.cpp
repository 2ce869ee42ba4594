// The meter against a fake chip on a fake clock: each read takes 1.5 ms of
// bus and the library's 10 ms pause, the chip latches its registers 0.5 ms
// into the read and runs at a set rate. The meter's schedule is followed
// exactly, so the runs are deterministic.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "ClockRules.h"
#include "DriftMeter.h"
#include "uDevice.h"

namespace {

using chipops::DriftMeter;

constexpr int64_t kMs = 1000000;
constexpr int64_t kNs = 1000000000;
constexpr int64_t kDayStart = 1718409600;  // 2024-06-15 00:00:00

struct FakeChip {
  int64_t nowNs = 1000 * kNs;  // the monotonic clock
  int64_t originNs = 1000 * kNs;
  double ppm = 0;
  int64_t silentFromNs = -1;  // the chip answers no read in [silentFromNs, silentToNs)
  int64_t silentToNs = -1;
  int reads = 0;
};
FakeChip* gChip = nullptr;

int32_t WIRELINK_CALL FakeReadBuffer(BusHandle, int32_t, int32_t reg, uint8_t* buffer, uint32_t count, ProgressCallback,
                                     int32_t) {
  ++gChip->reads;
  const int64_t latchNs = gChip->nowNs + kMs / 2;
  gChip->nowNs += 3 * kMs / 2 + 10 * kMs;
  if (latchNs >= gChip->silentFromNs && latchNs < gChip->silentToNs) return WIRELINK_NO_ACK;
  const double chipSeconds = static_cast<double>(latchNs - gChip->originNs) / 1e9 * (1 + gChip->ppm * 1e-6);
  const int64_t second = static_cast<int64_t>(std::floor(chipSeconds)) + 3600;  // from 01:00:00
  udevice::ClockRecord record{};
  record.Hour = static_cast<uint8_t>(second / 3600);
  record.Minute = static_cast<uint8_t>(second / 60 % 60);
  record.Second = static_cast<uint8_t>(second % 60);
  record.Day = 15;
  record.Month = 6;
  record.Year = 24;
  record.WeekDay = 6;
  udevice::RegisterImage image{};
  udevice::EncodeClock(image, record);
  for (uint32_t i = 0; i < count; ++i) buffer[i] = image[static_cast<size_t>(reg) + i];
  return WIRELINK_SUCCESS;
}

class FakeLink : public chipops::LinkSettings, public chipops::SystemClocks {
 public:
  BusHandle Handle() override { return reinterpret_cast<BusHandle>(intptr_t{1}); }
  int32_t SubAddress() override { return 0; }
  int RetryCount() override { return 0; }
  int ReadDelayMs() override { return 20; }
  void Pause(int ms) override { gChip->nowNs += ms * kMs; }
  int64_t MonotonicNs() override { return gChip->nowNs; }
  int64_t CivilNs() override { return gChip->nowNs + (kDayStart - 1000) * kNs; }
};

// Runs the meter for the given seconds as a front end would.
DriftMeter& RunFor(DriftMeter& meter, int64_t seconds) {
  const int64_t endNs = gChip->nowNs + seconds * kNs;
  while (gChip->nowNs < endNs) {
    meter.Poll();
    gChip->nowNs += meter.NextPollDelayNs();
  }
  return meter;
}

struct Fixture {
  FakeChip chip;
  FakeLink link;
  chipops::EntryPoints entry;
  Fixture() {
    gChip = &chip;
    entry.ReadBuffer = FakeReadBuffer;
  }
  ~Fixture() { gChip = nullptr; }
};

TEST(DriftMeter, FindsTheChipsRateWithFewReads) {
  for (const double ppm : {0.0, 12.5, 10000.0, -100000.0, 100000.0}) {
    SCOPED_TRACE(ppm);
    Fixture f;
    f.chip.ppm = ppm;
    DriftMeter meter(f.entry, f.link, f.link);
    const chipops::DriftResult result = RunFor(meter, 120).Result();
    ASSERT_TRUE(result.valid);
    const double ticks = 120 * (1 + ppm * 1e-6);
    EXPECT_GE(result.ticks, ticks - 3);  // every tick after the first one or two
    EXPECT_NEAR(result.ppm, ppm, std::max(3 * result.ppmUncertainty, 1.0));
    EXPECT_LT(result.ppmUncertainty, 40);
    // Bursts around the ticks: the first second's search, then a handful
    // of reads a tick (continuous reading would be over 10000).
    EXPECT_LT(f.chip.reads, 90 + 7 * ticks);
    EXPECT_LT(meter.BusFraction(), 0.02);  // 1.5 ms of bus a read, on a clock that only the fake moves
    EXPECT_NEAR(result.offsetSeconds, 3600 - (1000 - 1000), 0.05 + std::fabs(ppm) * 1e-6 * 120);
  }
}

TEST(DriftMeter, RecoversAfterTheChipFallsSilent) {
  Fixture f;
  f.chip.ppm = 50;
  f.chip.silentFromNs = f.chip.nowNs + 20 * kNs;
  f.chip.silentToNs = f.chip.nowNs + 25 * kNs;
  DriftMeter meter(f.entry, f.link, f.link);
  const chipops::DriftResult result = RunFor(meter, 60).Result();
  ASSERT_TRUE(result.valid);
  EXPECT_GE(result.ticks, 52);  // all but the silent five seconds and the edges around them
  EXPECT_NEAR(result.ppm, 50, std::max(3 * result.ppmUncertainty, 1.0));
  EXPECT_FALSE(result.chipClockStepped);
}

}  // namespace
