// The chip's clock, counter and temperature on a test clock.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "TestMaster.h"
#include "sim/Bench.h"
#include "sim/Calendar.h"

namespace {

using simtest::ConfigWith;
using simtest::TestMaster;
using Clock7 = std::array<uint8_t, 7>;  // seconds, minutes, hours, weekday, day, month, year
using Bytes = std::vector<uint8_t>;

// Checks the chip's timekeeping by moving a manual clock and comparing registers with exact
// values, so no test waits for real time. Most tests set the seven clock registers directly,
// advance the clock and read them back without bus traffic; a test master is used where the path
// over the wires matters. One test leaves the bench out and compares two Calendar objects, one
// advanced in a single call and one ticked second by second. Values are BCD, so 0x59 stands for
// 59, and the weekday runs from 1 to 7.
constexpr int64_t kMs = 1000000;

struct Fixture {
  std::shared_ptr<sim::ManualClock> clock;
  sim::Bench bench;
  explicit Fixture(int64_t wallNs = simtest::kJune15Noon2024Ns)
      : clock(std::make_shared<sim::ManualClock>(wallNs)), bench(ConfigWith(), clock) {}

  // Register 0 goes first, and writing it restarts the running second. The manual clock stands
  // still during the loop, so the next tick is due exactly one second after this call.
  void SetClock(const Clock7& registers) {
    for (int reg = 0; reg < 7; ++reg) {
      bench.PokeChipRegister(reg, registers[reg]);
    }
  }
  Clock7 ReadClock() {
    Clock7 registers;
    for (int reg = 0; reg < 7; ++reg) {
      registers[reg] = bench.PeekChipRegister(reg);
    }
    return registers;
  }
};

TEST(ChipClock, StartsAtTheHostsTimeAndTicksWithIt) {
  Fixture f(simtest::kJune15Noon2024Ns + 400 * kMs);  // 12:00:00.4
  EXPECT_EQ(f.ReadClock(), (Clock7{0x00, 0x00, 0x12, 0x06, 0x15, 0x06, 0x24}));
  // The chip takes over the host's fraction of a second: 400 + 599 ms is still second 0, and one
  // more millisecond completes it.
  f.clock->AdvanceNs(599 * kMs);
  EXPECT_EQ(f.bench.PeekChipRegister(0), 0x00);
  f.clock->AdvanceNs(1 * kMs);
  EXPECT_EQ(f.bench.PeekChipRegister(0), 0x01);
  f.clock->AdvanceSeconds(3600);
  EXPECT_EQ(f.ReadClock(), (Clock7{0x01, 0x00, 0x13, 0x06, 0x15, 0x06, 0x24}));
}

TEST(ChipClock, RollsOverOneSecondLater) {
  struct Case {
    const char* name;
    Clock7 before;
    Clock7 after;
  };
  // In the hours register bit 6 selects 12-hour mode, bit 5 means PM and the rest is the BCD hour:
  // 0x71 is 0x40 + 0x20 + 0x11, 11 PM. Only the step from PM to AM carries into the day, so 0x71
  // goes to 0x52 with a new day and weekday, while 0x51 goes to 0x72 on the same day. Bit 7 of the
  // seconds is no part of the count: 0xD9 is the flag plus 59 and becomes 0x80 with a minute
  // carried.
  const Case cases[] = {
      {"seconds into minutes", {0x59, 0x09, 0x10, 3, 0x05, 0x06, 0x24}, {0x00, 0x10, 0x10, 3, 0x05, 0x06, 0x24}},
      {"09:59:59 to 10:00:00", {0x59, 0x59, 0x09, 3, 0x05, 0x06, 0x24}, {0x00, 0x00, 0x10, 3, 0x05, 0x06, 0x24}},
      {"23:59:59 to next day", {0x59, 0x59, 0x23, 6, 0x15, 0x06, 0x24}, {0x00, 0x00, 0x00, 7, 0x16, 0x06, 0x24}},
      {"Sunday to Monday", {0x59, 0x59, 0x23, 7, 0x16, 0x06, 0x24}, {0x00, 0x00, 0x00, 1, 0x17, 0x06, 0x24}},
      {"11:59:59 PM to 12 AM", {0x59, 0x59, 0x71, 6, 0x15, 0x06, 0x24}, {0x00, 0x00, 0x52, 7, 0x16, 0x06, 0x24}},
      {"11:59:59 AM to 12 PM", {0x59, 0x59, 0x51, 6, 0x15, 0x06, 0x24}, {0x00, 0x00, 0x72, 6, 0x15, 0x06, 0x24}},
      {"12:59:59 PM to 1 PM", {0x59, 0x59, 0x72, 6, 0x15, 0x06, 0x24}, {0x00, 0x00, 0x61, 6, 0x15, 0x06, 0x24}},
      {"12:59:59 AM to 1 AM", {0x59, 0x59, 0x52, 6, 0x15, 0x06, 0x24}, {0x00, 0x00, 0x41, 6, 0x15, 0x06, 0x24}},
      {"09:59:59 PM to 10 PM", {0x59, 0x59, 0x69, 6, 0x15, 0x06, 0x24}, {0x00, 0x00, 0x70, 6, 0x15, 0x06, 0x24}},
      {"28 Feb 2023 to 1 Mar", {0x59, 0x59, 0x23, 2, 0x28, 0x02, 0x23}, {0x00, 0x00, 0x00, 3, 0x01, 0x03, 0x23}},
      {"28 Feb 2024 to 29 Feb", {0x59, 0x59, 0x23, 3, 0x28, 0x02, 0x24}, {0x00, 0x00, 0x00, 4, 0x29, 0x02, 0x24}},
      {"29 Feb 2024 to 1 Mar", {0x59, 0x59, 0x23, 4, 0x29, 0x02, 0x24}, {0x00, 0x00, 0x00, 5, 0x01, 0x03, 0x24}},
      {"28 Feb 2000 to 29 Feb", {0x59, 0x59, 0x23, 1, 0x28, 0x02, 0x00}, {0x00, 0x00, 0x00, 2, 0x29, 0x02, 0x00}},
      {"30 Apr to 1 May", {0x59, 0x59, 0x23, 2, 0x30, 0x04, 0x24}, {0x00, 0x00, 0x00, 3, 0x01, 0x05, 0x24}},
      {"30 Jan to 31 Jan", {0x59, 0x59, 0x23, 2, 0x30, 0x01, 0x24}, {0x00, 0x00, 0x00, 3, 0x31, 0x01, 0x24}},
      {"31 Dec 2099 wraps to 2000", {0x59, 0x59, 0x23, 4, 0x31, 0x12, 0x99}, {0x00, 0x00, 0x00, 5, 0x01, 0x01, 0x00}},
      {"31 Dec 2023 to 2024", {0x59, 0x59, 0x11, 7, 0x31, 0x12, 0x23}, {0x00, 0x00, 0x12, 7, 0x31, 0x12, 0x23}},
      {"seconds flag kept", {0xD9, 0x00, 0x00, 1, 0x01, 0x01, 0x24}, {0x80, 0x01, 0x00, 1, 0x01, 0x01, 0x24}},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.SetClock(c.before);
    // One millisecond short of the full second no register may have moved, which pins the tick to
    // the boundary.
    f.clock->AdvanceNs(999 * kMs);
    EXPECT_EQ(f.ReadClock(), c.before) << c.name;
    f.clock->AdvanceNs(1 * kMs);
    EXPECT_EQ(f.ReadClock(), c.after) << c.name;
  }
}

// A date or time off the calendar stays as written; the tick counts on from
// it, and a field carries when it reaches its end or stands beyond it.
TEST(ChipClock, KeepsADateOffTheCalendarUntilItsFieldsCarry) {
  struct Case {
    const char* name;
    Clock7 written;
    int64_t seconds;
    Clock7 after;
  };
  // A field is judged only when a carry reaches it. Minute 75 is past 59, so the next carry clears
  // it and takes hour 10 to 11; day 1A stays because one second after noon nothing carries that
  // far. The weekday counts by itself and is not worked out from the date, so a written 1 simply
  // becomes 2 at midnight.
  const Case cases[] = {
      {"31 Feb kept", {0x10, 0x20, 0x08, 3, 0x31, 0x02, 0x24}, 3600, {0x10, 0x20, 0x09, 3, 0x31, 0x02, 0x24}},
      {"31 Feb carries at midnight",
       {0x59, 0x59, 0x23, 3, 0x31, 0x02, 0x23},
       1,
       {0x00, 0x00, 0x00, 4, 0x01, 0x03, 0x23}},
      {"30 Feb 2024 carries", {0x59, 0x59, 0x23, 3, 0x30, 0x02, 0x24}, 1, {0x00, 0x00, 0x00, 4, 0x01, 0x03, 0x24}},
      {"31 Apr kept", {0x00, 0x00, 0x12, 1, 0x31, 0x04, 0x24}, 60, {0x00, 0x01, 0x12, 1, 0x31, 0x04, 0x24}},
      {"day 00 to 01", {0x59, 0x59, 0x23, 1, 0x00, 0x05, 0x24}, 1, {0x00, 0x00, 0x00, 2, 0x01, 0x05, 0x24}},
      {"month 13 to January", {0x59, 0x59, 0x23, 1, 0x31, 0x13, 0x24}, 1, {0x00, 0x00, 0x00, 2, 0x01, 0x01, 0x25}},
      {"minute 75 carries", {0x59, 0x75, 0x10, 1, 0x05, 0x05, 0x24}, 1, {0x00, 0x00, 0x11, 1, 0x05, 0x05, 0x24}},
      {"hour 25 carries", {0x59, 0x59, 0x25, 1, 0x05, 0x05, 0x24}, 1, {0x00, 0x00, 0x00, 2, 0x06, 0x05, 0x24}},
      {"BCD day 1A kept", {0x00, 0x00, 0x12, 1, 0x1A, 0x05, 0x24}, 1, {0x01, 0x00, 0x12, 1, 0x1A, 0x05, 0x24}},
      {"weekday 0 kept", {0x00, 0x00, 0x12, 0, 0x05, 0x05, 0x24}, 1, {0x01, 0x00, 0x12, 0, 0x05, 0x05, 0x24}},
      {"year A5 kept", {0x00, 0x00, 0x12, 1, 0x05, 0x05, 0xA5}, 86400, {0x00, 0x00, 0x12, 2, 0x06, 0x05, 0xA5}},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.SetClock(c.written);
    EXPECT_EQ(f.ReadClock(), c.written) << c.name;
    f.clock->AdvanceSeconds(c.seconds);
    EXPECT_EQ(f.ReadClock(), c.after) << c.name;
  }
}

TEST(ChipClock, WritingSecondsRestartsTheSecondOtherRegistersDoNot) {
  Fixture f;
  f.clock->AdvanceNs(700 * kMs);
  f.bench.PokeChipRegister(0, 0x30);  // the second restarts now
  // The minute write falls 500 ms into the restarted second. 500 + 499 ms leaves the seconds at 30
  // and the last millisecond makes them 31; a restart by the minute write would delay that tick by
  // another 500 ms.
  f.clock->AdvanceNs(500 * kMs);
  f.bench.PokeChipRegister(1, 0x15);  // no restart
  f.clock->AdvanceNs(499 * kMs);
  EXPECT_EQ(f.bench.PeekChipRegister(0), 0x30);
  f.clock->AdvanceNs(1 * kMs);
  EXPECT_EQ(f.bench.PeekChipRegister(0), 0x31);
  EXPECT_EQ(f.bench.PeekChipRegister(1), 0x15);
}

TEST(ChipClock, LongSpansAgreeWithTickingSecondBySecond) {
  const Clock7 starts[] = {
      {0x50, 0x59, 0x71, 2, 0x28, 0x02, 0x96},  // 11:59:50 PM, 28 Feb 2096, 12-hour
      {0x00, 0x00, 0x00, 3, 0x30, 0x12, 0x99},  // 30 Dec 2099: across the wrap to 2000
      {0xA3, 0x17, 0x08, 7, 0x01, 0x01, 0x24},  // seconds flag set, weekday off the calendar
      {0x10, 0x00, 0x12, 5, 0x31, 0x02, 0x23},  // 31 Feb: ticked until it carries, then one step
      {0x10, 0x00, 0x89, 5, 0x05, 0x05, 0x23},  // bit 7 of the hours register, which the tick keeps
  };
  // Each span is some whole days plus a remainder, so a jump has to get both the days and the time
  // of day right. Even the shortest takes the second start, 30 Dec 2099 at midnight, past the wrap
  // to 1 Jan 2000.
  const int64_t spans[] = {2 * 86400 + 1, 3 * 86400 + 3599, 9 * 86400 + 7};
  for (const Clock7& start : starts) {
    for (const int64_t span : spans) {
      sim::Calendar jumped;
      sim::Calendar ticked;
      for (int reg = 0; reg < 7; ++reg) {
        jumped.Write(reg, start[reg], 0);
        ticked.Write(reg, start[reg], 0);
      }
      jumped.Advance(span);
      // Ticking is the reference here. This test shows only that both ways agree; the absolute
      // values are checked by the tables of the tests above.
      for (int64_t i = 0; i < span; ++i) {
        ticked.Tick();
      }
      for (int reg = 0; reg < 7; ++reg) {
        EXPECT_EQ(jumped.Read(reg), ticked.Read(reg)) << "register " << reg << " after " << span << " s";
      }
    }
  }
}

TEST(ChipClock, MultiByteReadSeesTheClockAsAtItsStart) {
  Fixture f;
  f.SetClock({0x59, 0x59, 0x23, 7, 0x31, 0x12, 0x24});
  // This leaves 100 ms until every field from seconds to year rolls over, so a read that mixed old
  // and new values would show it.
  f.clock->AdvanceNs(900 * kMs);
  // Every line change takes 1 ms: the repeated START comes about 90 ms later,
  // and the second ends while the bytes come out.
  TestMaster slow(f.bench, 0x378, [&f] { f.clock->AdvanceNs(1 * kMs); });
  EXPECT_EQ(slow.Read(0xD0, 0, 7), (Bytes{0x59, 0x59, 0x23, 7, 0x31, 0x12, 0x24}));
  // The second read starts after the rollover and therefore gets the new year in full.
  EXPECT_EQ(slow.Read(0xD0, 0, 7), (Bytes{0x00, 0x00, 0x00, 1, 0x01, 0x01, 0x25}));
}

// One count per 6 ns of the chip's running time, big-endian, wrapping at
// 32 bits (every 6 x 2^32 ns, about 25.8 s).
TEST(ChipCounter, CountsSixNanosecondsBigEndianAndWraps) {
  struct Case {
    int64_t afterNs;
    Bytes counter;
  };
  // Part counts are dropped, not rounded: 5 ns is still 0. The LL suffix keeps products such as 6
  // * 0xFFFFFFFF in 64 bits, where 32 bits would wrap before the chip's counter does.
  const Case cases[] = {
      {0, {0, 0, 0, 0}},
      {5, {0, 0, 0, 0}},
      {6, {0, 0, 0, 1}},
      {6 * 0x01020304LL + 5, {0x01, 0x02, 0x03, 0x04}},
      {1000000000, {0x09, 0xEF, 0x21, 0xAA}},  // 166666666 counts in a second
      {6 * 0xFFFFFFFFLL, {0xFF, 0xFF, 0xFF, 0xFF}},
      {6 * 0x100000000LL, {0, 0, 0, 0}},
      {6 * 0x100000002LL, {0, 0, 0, 2}},
  };
  for (const Case& c : cases) {
    Fixture f;
    // This master has no callback that moves the clock, so the count stands still while its four
    // bytes are read.
    TestMaster master(f.bench);
    f.clock->AdvanceNs(c.afterNs);
    EXPECT_EQ(master.Read(0xD0, 66, 4), c.counter) << c.afterNs << " ns";
  }
}

TEST(ChipTemperature, StartsAtRoomTemperatureAndDriftsALittle) {
  Fixture f;
  TestMaster master(f.bench);
  // The high byte comes first: 0x09C4 is 2500.
  EXPECT_EQ(master.Read(0xD0, 64, 2), (Bytes{0x09, 0xC4}));
  int lowest = 0xFFFF;
  int highest = 0;
  for (int step = 0; step < 60; ++step) {
    f.clock->AdvanceSeconds(10);
    // Both bytes are peeked at the same clock time, so they belong to one value.
    const int word = f.bench.PeekChipRegister(64) << 8 | f.bench.PeekChipRegister(65);
    lowest = std::min(lowest, word);
    highest = std::max(highest, word);
  }
  // The drift follows the manual clock and repeats exactly, so the limits can be tested for
  // equality: 25 either side of 2500, both reached at one of the 10-second samples within 600
  // seconds.
  EXPECT_EQ(lowest, 2475);
  EXPECT_EQ(highest, 2525);
}

}  // namespace
