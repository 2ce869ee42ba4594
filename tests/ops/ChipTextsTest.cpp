// The value texts on values the bench cannot reach: counter values far
// beyond its seconds since power-up, temperature words it never shows, and
// the fields of a misbehaving chip.
#include "ChipTexts.h"

#include <gtest/gtest.h>

#include "ClockRules.h"

namespace chipops {
namespace {

TEST(ChipTexts, SplitsTheCounterInto6NanosecondSteps) {
  struct Case {
    uint32_t counter;
    uint32_t seconds, milliseconds, microseconds;
  };
  const Case cases[] = {
      {0, 0, 0, 0},       {166, 0, 0, 0},           {167, 0, 0, 1},
      {1000000, 0, 6, 0}, {123456789, 0, 740, 740}, {4294967295u, 25, 769, 803},
  };
  for (const Case& c : cases) {
    const CounterSplit split = SplitCounter(c.counter);
    EXPECT_EQ(split.seconds, c.seconds) << c.counter;
    EXPECT_EQ(split.milliseconds, c.milliseconds) << c.counter;
    EXPECT_EQ(split.microseconds, c.microseconds) << c.counter;
  }
}

TEST(ChipTexts, TakesTheTemperatureWordInHundredthsOfADegree) {
  struct Case {
    uint16_t word;
    double celsius;
    const char* text;
  };
  const Case cases[] = {{0x0000, 0.0, "0.00"}, {0x09C4, 25.0, "25.00"}, {7, 0.07, "0.07"}, {0xFFFF, 655.35, "655.35"}};
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(TemperatureCelsius(c.word), c.celsius) << c.word;
    EXPECT_EQ(TemperatureText(c.word), c.text) << c.word;
  }
}

TEST(ChipTexts, ShowsFieldsOfAMisbehavingChipAsTheyComeOut) {
  udevice::ClockRecord record{};
  record.Hour = 165;
  record.Minute = 7;
  record.Second = 100;
  record.Day = 0;
  record.Month = 20;
  record.Year = 165;
  EXPECT_EQ(TimeText(record), "165:07:100");
  EXPECT_EQ(DateText(record), "00/20/2165");
  EXPECT_EQ(ClockText(record), "2165-20-00 165:07:100");
  EXPECT_FALSE(IsValidClock(record));
}

}  // namespace
}  // namespace chipops
