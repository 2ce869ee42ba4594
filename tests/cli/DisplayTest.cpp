// The parts of horalux that the bench cannot reach: counter values far
// beyond the bench's seconds since power-up, temperature words the bench never
// shows, and the day of the week over the chip's whole century.
#include <gtest/gtest.h>
#include <time.h>

#include "ClockInput.h"
#include "Display.h"

namespace horalux {
namespace {

TEST(Display, SplitsTheCounterInto6NanosecondSteps) {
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

TEST(Display, ShowsTheTemperatureWordInHundredths) {
  EXPECT_EQ(TemperatureText(0x0000), "0.00");
  EXPECT_EQ(TemperatureText(0x09C4), "25.00");
  EXPECT_EQ(TemperatureText(7), "0.07");
  EXPECT_EQ(TemperatureText(0xFFFF), "655.35");
}

TEST(Display, ShowsFieldsOfAMisbehavingChipAsTheyComeOut) {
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

// The system's calendar is the oracle for every day the chip can hold.
TEST(ClockInput, DayOfTheWeekAgreesWithTheSystemCalendarFrom2000To2099) {
  for (int year = 2000; year <= 2099; ++year) {
    for (int month = 1; month <= 12; ++month) {
      for (int day = 1; day <= DaysInMonth(year, month); ++day) {
        struct tm fields = {};
        fields.tm_year = year - 1900;
        fields.tm_mon = month - 1;
        fields.tm_mday = day;
        const time_t seconds = timegm(&fields);
        struct tm back = {};
        gmtime_r(&seconds, &back);
        ASSERT_EQ(back.tm_mday, day) << year << "-" << month << "-" << day << " is not a date";
        const int iso = back.tm_wday == 0 ? 7 : back.tm_wday;
        ASSERT_EQ(DayOfTheWeek(year, month, day), iso) << year << "-" << month << "-" << day;
      }
    }
  }
  EXPECT_EQ(DayOfTheWeek(2023, 2, 29), 0);
  EXPECT_EQ(DayOfTheWeek(2024, 13, 1), 0);
}

}  // namespace
}  // namespace horalux
