/*
 * Table-driven checks of the clock rules from raw input to register bytes and back to seconds.
 * Inputs built by two small helpers go through the time, date and combined checks, where an empty
 * warning means accepted. The calendar functions are then compared with the system's calendar and
 * with fixed second counts. The last tests turn inputs into records without checking them first,
 * encode these as a register image and read the seconds back from it.
 */
#include "ClockRules.h"

#include <gtest/gtest.h>
#include <time.h>

#include <string>

namespace chipops {
namespace {

// Sets the time fields alone; pm and the date stay as a new ClockInput has them, so a test that
// depends on those must set them itself.
ClockInput Time(int hour, int minute, int second, bool hours12 = false) {
  ClockInput input;
  input.hour = hour;
  input.minute = minute;
  input.second = second;
  input.hours12 = hours12;
  return input;
}

ClockInput Date(int year, int month, int day) {
  ClockInput input;
  input.year = year;
  input.month = month;
  input.day = day;
  return input;
}

// One warning comes back at a time, in the order hours, minutes, seconds: 24:60:60 names the
// hours, 23:60:60 the minutes. The range for hours follows the mode, so 0 passes in 24-hour mode
// and is refused in 12-hour mode.
TEST(ClockRules, TimeChecksRefuseTheFirstFieldOutOfRangeWithItsWarning) {
  const struct {
    ClockInput input;
    std::string warning;
  } cases[] = {
      {Time(0, 0, 0), ""},
      {Time(23, 59, 59), ""},
      {Time(24, 0, 0), "Please enter for hours a value between 0 and 23."},
      {Time(-1, 0, 0), "Please enter for hours a value between 0 and 23."},
      {Time(1, 0, 0, true), ""},
      {Time(12, 59, 59, true), ""},
      {Time(0, 0, 0, true), "Please enter for hours a value between 1 and 12."},
      {Time(13, 0, 0, true), "Please enter for hours a value between 1 and 12."},
      {Time(12, 60, 0), "Please enter for minutes a value between 0 and 59."},
      {Time(12, -1, 0), "Please enter for minutes a value between 0 and 59."},
      {Time(12, 0, 60), "Please enter for seconds a value between 0 and 59."},
      {Time(12, 0, -1), "Please enter for seconds a value between 0 and 59."},
      {Time(24, 60, 60), "Please enter for hours a value between 0 and 23."},
      {Time(23, 60, 60), "Please enter for minutes a value between 0 and 59."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ValidateTime(c.input), c.warning)
        << c.input.hour << ":" << c.input.minute << ":" << c.input.second << (c.input.hours12 ? " 12h" : "");
  }
}

// The order is year, month, day, which matters because the day's limit depends on the other two:
// 1999-13-40 names the year. The limit also shows in the text, 28 for February 2023 and 29 for
// February 2024.
TEST(ClockRules, DateChecksKnowTheMonthsLengthAndLeapYears) {
  const struct {
    ClockInput input;
    std::string warning;
  } cases[] = {
      {Date(2000, 1, 1), ""},
      {Date(2099, 12, 31), ""},
      {Date(1999, 12, 31), "Please enter for year a value between 2000 and 2099."},
      {Date(2100, 1, 1), "Please enter for year a value between 2000 and 2099."},
      {Date(-1, 1, 1), "Please enter for year a value between 2000 and 2099."},
      {Date(2024, 0, 1), "Please enter for month a value between 1 and 12."},
      {Date(2024, 13, 1), "Please enter for month a value between 1 and 12."},
      {Date(2024, 2, 29), ""},
      {Date(2000, 2, 29), ""},  // divisible by 400
      {Date(2023, 2, 29), "Please enter for day a value between 1 and 28."},
      {Date(2024, 2, 30), "Please enter for day a value between 1 and 29."},
      {Date(2024, 4, 31), "Please enter for day a value between 1 and 30."},
      {Date(2024, 12, 32), "Please enter for day a value between 1 and 31."},
      {Date(2024, 5, 0), "Please enter for day a value between 1 and 31."},
      {Date(2024, 5, -1), "Please enter for day a value between 1 and 31."},
      {Date(1999, 13, 40), "Please enter for year a value between 2000 and 2099."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ValidateDate(c.input), c.warning) << c.input.year << "-" << c.input.month << "-" << c.input.day;
  }
}

TEST(ClockRules, ClockChecksTheTimeAsGivenThenPutsItInto12HourModeWhenAsked) {
  // Minute, second, year and month are fixed at valid values, so only the hour, the mode or the
  // day can cause a refusal.
  const auto At = [](int hour, bool hours12, bool pm, int day) {
    ClockInput input = Time(hour, 30, 0, hours12);
    input.pm = pm;
    input.year = 2024;
    input.month = 5;
    input.day = day;
    return input;
  };
  const struct {
    ClockInput input;
    bool hours12;
    std::string warning;
    // The hour maps as 0 to 12 AM, 12 to 12 PM and 13 to 1 PM. A refused input stays as given:
    // with day 32 the hour is still 13 in 24-hour mode, although the time itself was valid.
    int hour;  // as the input holds it afterwards
    bool inHours12;
    bool pm;
  } cases[] = {
      {At(0, false, false, 15), true, "", 12, true, false},
      {At(11, false, false, 15), true, "", 11, true, false},
      {At(12, false, false, 15), true, "", 12, true, true},
      {At(13, false, false, 15), true, "", 1, true, true},
      {At(23, false, false, 15), true, "", 11, true, true},
      {At(13, false, false, 15), false, "", 13, false, false},
      {At(12, true, false, 15), true, "", 12, true, false},  // given in 12-hour mode: kept
      {At(24, false, false, 15), true, "Please enter for hours a value between 0 and 23.", 24, false, false},
      {At(13, true, false, 15), true, "Please enter for hours a value between 1 and 12.", 13, true, false},
      {At(13, false, false, 32), true, "Please enter for day a value between 1 and 31.", 13, false, false},
  };
  for (const auto& c : cases) {
    // ValidateClock changes its argument in place, so it gets a copy and the messages below can
    // still show the hour as given.
    ClockInput input = c.input;
    EXPECT_EQ(ValidateClock(input, c.hours12), c.warning) << c.input.hour << (c.hours12 ? " to 12h" : "");
    EXPECT_EQ(input.hour, c.hour) << c.input.hour;
    EXPECT_EQ(input.hours12, c.inHours12) << c.input.hour;
    EXPECT_EQ(input.pm, c.pm) << c.input.hour;
  }
}

// Zero days for a month that does not exist means a loop over its days runs no pass.
TEST(ClockRules, DaysInMonthIsZeroOutsideTheYear) {
  EXPECT_EQ(DaysInMonth(2100, 2), 28);  // divisible by 100, not by 400
  EXPECT_EQ(DaysInMonth(2024, 0), 0);
  EXPECT_EQ(DaysInMonth(2024, 13), 0);
}

// The system's calendar is the oracle for every day the chip can hold.
TEST(ClockRules, DayOfTheWeekAgreesWithTheSystemCalendarFrom2000To2099) {
  for (int year = 2000; year <= 2099; ++year) {
    for (int month = 1; month <= 12; ++month) {
      for (int day = 1; day <= DaysInMonth(year, month); ++day) {
        struct tm fields = {};
        // struct tm counts years from 1900 and months from 0, so May 2024 is 124 and 4.
        fields.tm_year = year - 1900;
        fields.tm_mon = month - 1;
        fields.tm_mday = day;
        const time_t seconds = timegm(&fields);
        struct tm back = {};
        gmtime_r(&seconds, &back);
        // timegm carries a surplus day into the next month: 30 February 2024 would come back as 1
        // March. A month length that is too long therefore shows up here, before the week day is
        // compared.
        ASSERT_EQ(back.tm_mday, day) << year << "-" << month << "-" << day << " is not a date";
        // tm_wday has Sunday as 0, while DayOfTheWeek runs from Monday 1 to Sunday 7, which leaves
        // 0 free for dates that do not exist.
        const int iso = back.tm_wday == 0 ? 7 : back.tm_wday;
        ASSERT_EQ(DayOfTheWeek(year, month, day), iso) << year << "-" << month << "-" << day;
      }
    }
  }
  EXPECT_EQ(DayOfTheWeek(2023, 2, 29), 0);
  EXPECT_EQ(DayOfTheWeek(2024, 13, 1), 0);
  EXPECT_EQ(DayOfTheWeek(2024, 0, 1), 0);
}

// The last second of 2099 exceeds a signed 32-bit integer, hence int64_t, and times before 1970
// count below zero.
TEST(ClockRules, CivilSecondsCountsFromTheStartOf1970) {
  const struct {
    int year, month, day, hour, minute, second;
    int64_t seconds;
  } cases[] = {
      {1970, 1, 1, 0, 0, 0, 0},
      {2000, 1, 1, 0, 0, 0, 946684800},
      {2000, 2, 29, 23, 59, 59, 951868799},
      {2024, 5, 15, 12, 34, 56, 1715776496},
      {2099, 12, 31, 23, 59, 59, 4102444799},
      {1969, 12, 31, 23, 59, 59, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CivilSeconds(c.year, c.month, c.day, c.hour, c.minute, c.second), c.seconds) << c.year << "-" << c.month;
  }
}

// The year is stored less 2000, cut to a byte: 2024 gives 24, while 1999 gives -1, which is kept
// as 255.
TEST(ClockRules, RecordKeepsEachValuesLowByteAndTakesTheWeekDayFromThoseBytes) {
  ClockInput input = Date(2024, 5, 15);  // a Wednesday
  input.hour = 12;
  input.minute = 34;
  input.second = 56;
  input.hours12 = true;
  input.pm = true;
  udevice::ClockRecord record = ToRecord(input);
  EXPECT_EQ(record.Year, 24);
  EXPECT_EQ(record.Month, 5);
  EXPECT_EQ(record.Day, 15);
  // The hour goes in as given, with the mode and PM flags beside it; 12 PM is not turned into a
  // 24-hour value.
  EXPECT_EQ(record.Hour, 12);
  EXPECT_EQ(record.Minute, 34);
  EXPECT_EQ(record.Second, 56);
  EXPECT_EQ(record.WeekDay, 3);
  EXPECT_EQ(record.Hours12, 1);
  EXPECT_EQ(record.PM, 1);
  EXPECT_EQ(record.SecondsBit7, 0);

  // A time written on its own may come with any date: a date that does not
  // exist gets day of the week 0, and a year before 2000 wraps to its byte.
  input = Date(2023, 2, 29);
  EXPECT_EQ(ToRecord(input).WeekDay, 0);
  input = Date(1999, 5, 15);  // byte 255: 2255-05-15, a Tuesday
  record = ToRecord(input);
  EXPECT_EQ(record.Year, 255);
  EXPECT_EQ(record.WeekDay, 2);
  input = Date(2024, 261, 15);  // month byte 5
  EXPECT_EQ(ToRecord(input).Month, 5);
  // Month 261 is 256 + 5, so the week day is that of 2024-05-15, a Wednesday. Worked out from 261
  // itself it would be 0, as for any month past 12.
  EXPECT_EQ(ToRecord(input).WeekDay, 3);
}

TEST(ClockRules, ChipSecondsReadsTheRegistersOnTheirCalendarOrRefusesAnInvalidTime) {
  ClockInput input = Date(2024, 5, 15);
  input.hour = 12;  // 12 PM is noon
  input.minute = 34;
  input.second = 56;
  input.hours12 = true;
  input.pm = true;
  udevice::RegisterImage image{};
  udevice::EncodeClock(image, ToRecord(input));
  EXPECT_EQ(ChipSeconds(image), 1715776496);
  input.pm = false;  // 12 AM is midnight
  udevice::EncodeClock(image, ToRecord(input));
  // The same digits with PM cleared mean 00:34:56, twelve hours earlier on the same day.
  EXPECT_EQ(ChipSeconds(image), 1715776496 - 12 * 3600);
  input = Date(2023, 2, 29);
  udevice::EncodeClock(image, ToRecord(input));
  // ToRecord lets 29 February 2023 through, so the refusal comes from ChipSeconds, with -1 in
  // place of a time.
  EXPECT_EQ(ChipSeconds(image), -1);
}

}  // namespace
}  // namespace chipops
