// The meter against a fake chip on a fake clock: a read of N registers
// takes 0.3 + 0.1 N ms on the wire and then the library's 10 ms pause, the
// chip latches its registers 0.2 ms into the read (at the repeated START)
// and runs at a set rate. Reading the fake clock takes 1 us; the meter's
// schedule is followed exactly, so the runs are deterministic. Faults stretch a read, refuse one, or set a clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "ClockRules.h"
#include "DriftMeter.h"
#include "uDevice.h"

namespace {

using chipops::DriftMeter;

constexpr int64_t kUs = 1000;
constexpr int64_t kMs = 1000000;
constexpr int64_t kNs = 1000000000;
constexpr int64_t kDayStart = 1718409600;  // 2024-06-15 00:00:00

struct FakeChip {
  int64_t nowNs = 1000 * kNs;  // the monotonic clock
  int64_t originNs = 1000 * kNs;
  double ppm = 0;
  int64_t silentFromNs = -1;  // the chip answers no read in [silentFromNs, silentToNs)
  int64_t silentToNs = -1;
  // The first read of the seconds register alone that starts after these is
  // held up 3 ms before its latch (or after it: stretchAfterLatch) while
  // preempted, or refused once (and retried).
  int64_t stretchAtNs = -1;
  bool stretchAfterLatch = false;
  int64_t refuseAtNs = -1;
  int64_t faultStartNs = -1;  // where the held up or refused read started
  int64_t chipStepAtNs = -1;  // from here on the chip's time is set on by chipStepS
  int64_t chipStepS = 0;
  int64_t systemStepAtNs = -1;  // from here on the system's civil time is stepped by systemStepNs
  int64_t systemStepNs = 0;
  int64_t wakeLateNs = 0;  // the front end comes back this late from every wait
  int64_t stallAtNs = -1;  // the front end makes no call from here for stallNs
  int64_t stallNs = 0;
  int reads = 0;
  int64_t lastLatchNs = 0;
  // The meter's urgent span (SystemClocks::BeginUrgent to EndUrgent), and
  // what it was at the reads.
  bool urgent = false;
  // Reads of one register and of more that started in it, and that were
  // still in it after their last byte.
  int urgentReads[2] = {0, 0};
  int urgentAfterLastByte[2] = {0, 0};
};
FakeChip* gChip = nullptr;

// The chip's time (seconds from 01:00:00) at a monotonic moment.
int64_t ChipSecond(int64_t atNs) {
  const double chipSeconds = static_cast<double>(atNs - gChip->originNs) / 1e9 * (1 + gChip->ppm * 1e-6);
  const int64_t step = gChip->chipStepAtNs >= 0 && atNs >= gChip->chipStepAtNs ? gChip->chipStepS : 0;
  return static_cast<int64_t>(std::floor(chipSeconds)) + 3600 + step;
}

// The moment the chip (unset) began the given second of its clock.
double TrueTickNs(int64_t chipSecondsSince1970) {
  const double second = static_cast<double>(chipSecondsSince1970 - (kDayStart + 3600));
  return static_cast<double>(gChip->originNs) + second * 1e9 / (1 + gChip->ppm * 1e-6);
}

int32_t WIRELINK_CALL FakeReadBuffer(BusHandle, int32_t, int32_t reg, uint8_t* buffer, uint32_t count,
                                     ProgressCallback callback, int32_t user) {
  ++gChip->reads;
  if (gChip->urgent) ++gChip->urgentReads[count > 1 ? 1 : 0];
  const int64_t startNs = gChip->nowNs;
  int64_t wireNs = 300 * kUs + 100 * kUs * count;
  int64_t latchNs = startNs + 200 * kUs;
  if (gChip->stretchAtNs >= 0 && startNs >= gChip->stretchAtNs && count == 1) {
    gChip->stretchAtNs = -1;
    gChip->faultStartNs = startNs;
    if (!gChip->stretchAfterLatch) latchNs += 3 * kMs;
    wireNs += 3 * kMs;
  }
  if (gChip->refuseAtNs >= 0 && startNs >= gChip->refuseAtNs && count == 1) {
    gChip->refuseAtNs = -1;
    gChip->faultStartNs = startNs;
    gChip->nowNs += 200 * kUs + 10 * kMs;
    return WIRELINK_NO_ACK;
  }
  gChip->nowNs += wireNs;
  if (latchNs >= gChip->silentFromNs && latchNs < gChip->silentToNs) {
    gChip->nowNs += 10 * kMs;
    return WIRELINK_NO_ACK;
  }
  gChip->lastLatchNs = latchNs;
  const int64_t second = ChipSecond(latchNs);
  udevice::ClockRecord record{};
  record.Hour = static_cast<uint8_t>(second / 3600 % 24);
  record.Minute = static_cast<uint8_t>(second / 60 % 60);
  record.Second = static_cast<uint8_t>(second % 60);
  record.Day = 15;
  record.Month = 6;
  record.Year = 24;
  record.WeekDay = 6;
  udevice::RegisterImage image{};
  udevice::EncodeClock(image, record);
  for (uint32_t i = 0; i < count; ++i) {
    buffer[i] = image[static_cast<size_t>(reg) + i];
    if (callback != nullptr) callback(i + 1, count, user);
  }
  if (gChip->urgent) ++gChip->urgentAfterLastByte[count > 1 ? 1 : 0];
  gChip->nowNs += 10 * kMs;
  return WIRELINK_SUCCESS;
}

int32_t WIRELINK_CALL FakeRead(BusHandle handle, int32_t sub, int32_t reg, uint8_t* buffer, uint32_t count,
                               ProgressCallback callback, int32_t user, WirelinkFailure*) {
  return FakeReadBuffer(handle, sub, reg, buffer, count, callback, user);
}

class FakeLink : public chipops::LinkSettings, public chipops::SystemClocks {
 public:
  BusHandle Handle() override { return reinterpret_cast<BusHandle>(intptr_t{1}); }
  int32_t SubAddress() override { return 0; }
  int RetryCount() override { return 1; }
  int ReadDelayMs() override { return 20; }
  void Pause(int ms) override { gChip->nowNs += ms * kMs; }
  int64_t MonotonicNs() override { return gChip->nowNs += kUs; }
  void WaitUntil(int64_t monotonicNs) override { gChip->nowNs = std::max(gChip->nowNs, monotonicNs); }
  void BeginUrgent() override { gChip->urgent = true; }
  void EndUrgent() override { gChip->urgent = false; }
  int64_t CivilNs() override {
    const int64_t step = gChip->systemStepAtNs >= 0 && gChip->nowNs >= gChip->systemStepAtNs ? gChip->systemStepNs : 0;
    return gChip->nowNs + (kDayStart - 1000) * kNs + step;
  }
};

// Runs the meter for the given seconds as a front end would.
DriftMeter& RunFor(DriftMeter& meter, int64_t seconds) {
  const int64_t endNs = gChip->nowNs + seconds * kNs;
  while (gChip->nowNs < endNs) {
    meter.Poll();
    const int64_t delayNs = meter.NextPollDelayNs();
    gChip->nowNs += delayNs + (delayNs > 0 ? gChip->wakeLateNs : 0);
    if (gChip->stallAtNs >= 0 && gChip->nowNs >= gChip->stallAtNs) {
      gChip->nowNs += gChip->stallNs;
      gChip->stallAtNs = -1;
    }
  }
  return meter;
}

struct Fixture {
  FakeChip chip;
  FakeLink link;
  chipops::EntryPoints entry;
  Fixture() {
    gChip = &chip;
    entry.Read = FakeRead;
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

// A tick known to within one read of the seconds register on the wire (0.4 ms
// on the fake): a window of 0.5 ms, the floor and the latch's slack.
constexpr int64_t kNarrowNs = chipops::kMinWindowNs * 5 / 4;

// Every tick the meter keeps lies within its window of the true moment,
// from the given tick on; returns how many of those windows are at most the
// given width.
int TicksWithinWindows(const DriftMeter& meter, size_t from, int64_t narrowNs) {
  int narrow = 0;
  for (size_t i = from; i < meter.Ticks().size(); ++i) {
    const chipops::Tick& tick = meter.Ticks()[i];
    if (gChip->chipStepAtNs >= 0 && tick.monotonicNs >= gChip->chipStepAtNs - kMs) continue;  // the set chip's own
    const double errorNs = static_cast<double>(tick.monotonicNs) - TrueTickNs(tick.chipSeconds);
    EXPECT_LE(std::fabs(errorNs), static_cast<double>(tick.windowNs) / 2 + 2 * kUs) << "tick " << i;
    if (tick.windowNs <= narrowNs) ++narrow;
  }
  return narrow;
}

TEST(DriftMeter, TracksTheTickToTheWireTimeOfOneRead) {
  for (const double ppm : {0.0, 37.0, -7000.0, 100000.0}) {
    SCOPED_TRACE(ppm);
    Fixture f;
    f.chip.ppm = ppm;
    DriftMeter meter(f.entry, f.link, f.link);
    const chipops::DriftResult result = RunFor(meter, 120).Result();
    ASSERT_TRUE(result.valid);
    // After twenty-odd ticks (fifteen-odd tracked) nearly every one is
    // located to within one read of the seconds register on the wire, each
    // within its window.
    const size_t ticks = meter.Ticks().size();
    ASSERT_GT(ticks, 100u);
    EXPECT_GE(TicksWithinWindows(meter, 0, kNarrowNs), static_cast<int>(ticks) - 30);
    EXPECT_NEAR(result.ppm, ppm, 3 * result.ppmUncertainty + 1e-3);
    EXPECT_LT(result.ppmUncertainty, 0.5);
    EXPECT_LT(f.chip.reads,
              200 + 3 * static_cast<int>(ticks) / 2);  // the first two seconds', then one a tick and a check
  }
}

TEST(DriftMeter, ReadsRunUrgentOnlyWhileTheirTimingCounts) {
  Fixture f;
  f.chip.ppm = 37;
  f.chip.silentFromNs = f.chip.nowNs + 30 * kNs;  // failed reads end it too
  f.chip.silentToNs = f.chip.nowNs + 32 * kNs;
  DriftMeter meter(f.entry, f.link, f.link);
  const int64_t endNs = f.chip.nowNs + 60 * kNs;
  while (f.chip.nowNs < endNs) {
    meter.Poll();
    ASSERT_FALSE(f.chip.urgent);  // never left on between reads
    f.chip.nowNs += meter.NextPollDelayNs();
  }
  int reads[2] = {0, 0};
  for (const chipops::DriftSample& sample : meter.Samples()) ++reads[sample.registers > 1 ? 1 : 0];
  // Every tracking read (the first attempt of each) up to its last byte.
  EXPECT_GT(reads[0], 40);
  EXPECT_EQ(f.chip.urgentReads[0], reads[0]);
  EXPECT_EQ(f.chip.urgentAfterLastByte[0], 0);
  // Bracketing reads with their pause; not the checks of the whole time.
  EXPECT_GT(f.chip.urgentReads[1], 10);
  EXPECT_LT(f.chip.urgentReads[1], reads[1]);
  EXPECT_EQ(f.chip.urgentAfterLastByte[1], f.chip.urgentReads[1]);
}

TEST(DriftMeter, AFrontEndThatComesBackLateIsAskedEarlier) {
  struct Case {
    const char* name;
    int64_t wakeLateNs;
    int64_t stallNs;
  } cases[] = {
      {"every wait 8 ms late", 8 * kMs, 0},
      {"every wait 40 ms late", 40 * kMs, 0},
      {"no call for 5 s", 0, 5 * kNs},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.chip.ppm = 37;
    f.chip.wakeLateNs = c.wakeLateNs;
    if (c.stallNs > 0) f.chip.stallAtNs = f.chip.nowNs + 40 * kNs;
    f.chip.stallNs = c.stallNs;
    DriftMeter meter(f.entry, f.link, f.link);
    const chipops::DriftResult result = RunFor(meter, 120).Result();
    ASSERT_TRUE(result.valid);
    // As on time: nearly every tick after the first few located to one
    // read on the wire, each within its window.
    const size_t ticks = meter.Ticks().size();
    EXPECT_GE(TicksWithinWindows(meter, 0, kNarrowNs), static_cast<int>(ticks) - 40);
    EXPECT_NEAR(result.ppm, 37, 3 * result.ppmUncertainty + 1e-3);
    EXPECT_LT(result.ppmUncertainty, 1.0);
  }
}

TEST(DriftMeter, APreemptedOrRetriedReadGivesNoTick) {
  enum Fault { kBeforeLatch, kAfterLatch, kRetried };
  for (const Fault fault : {kBeforeLatch, kAfterLatch, kRetried}) {
    SCOPED_TRACE(fault);
    Fixture f;
    f.chip.ppm = 37;
    DriftMeter meter(f.entry, f.link, f.link);
    RunFor(meter, 40);
    // The next tracking read: held up before or after its latch, or
    // refused once.
    (fault == kRetried ? f.chip.refuseAtNs : f.chip.stretchAtNs) = f.chip.nowNs;
    f.chip.stretchAfterLatch = fault == kAfterLatch;
    RunFor(meter, 5);
    size_t faulty = 0;
    while (faulty + 1 < meter.Samples().size() && meter.Samples()[faulty + 1].startNs <= f.chip.faultStartNs) ++faulty;
    ASSERT_GE(f.chip.faultStartNs, 0);
    EXPECT_EQ(meter.Samples()[faulty].registers, 1);
    EXPECT_EQ(meter.Samples()[faulty].tick, -1);
    // It counted as a read all the same: the one before and after gave ticks.
    EXPECT_EQ(meter.Samples()[faulty].result, WIRELINK_SUCCESS);
    // Nor did it lose the tick: those after it are as narrow as before.
    RunFor(meter, 20);
    EXPECT_EQ(TicksWithinWindows(meter, meter.Ticks().size() - 24, kNarrowNs), 24);
    EXPECT_GE(meter.Result().ticks, 60);
  }
}

TEST(DriftMeter, ReportsTheChipOrTheSystemClockSetWhileTracking) {
  struct Case {
    const char* name;
    int64_t chipStepS;
    int64_t systemStepNs;
  } cases[] = {
      {"chip set an hour on", 3600, 0},
      {"chip set a second back", -1, 0},
      {"system clock stepped 2 s", 0, 2 * kNs},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.chip.ppm = 37;
    DriftMeter meter(f.entry, f.link, f.link);
    RunFor(meter, 40);
    (c.chipStepS != 0 ? f.chip.chipStepAtNs : f.chip.systemStepAtNs) = f.chip.nowNs + kNs / 3;
    f.chip.chipStepS = c.chipStepS;
    f.chip.systemStepNs = c.systemStepNs;
    const chipops::DriftResult result = RunFor(meter, 60).Result();
    ASSERT_TRUE(result.valid);
    EXPECT_EQ(result.chipClockStepped, c.chipStepS != 0);
    EXPECT_EQ(result.systemClockStepped, c.systemStepNs != 0);
    // The chip's ticks after the step (at most a check read's span late) or
    // all of them.
    EXPECT_GE(result.ticks, c.chipStepS != 0 ? 40 : 95);
    EXPECT_NEAR(result.ppm, 37, 4 * result.ppmUncertainty);  // a short line after a step: wider
    TicksWithinWindows(meter, meter.Ticks().size() - 20, chipops::kMaxWindowNs);
  }
}

}  // namespace
