/*
 * Checks dates and times typed by a person, turns them into chip records, and turns records into
 * seconds that can be compared. The validators return an empty string when all is well, else a
 * warning for the first bad field. ToRecord and the seconds functions check nothing themselves, so
 * ValidateClock or IsValidClock must come first.
 */
#include "ClockRules.h"

#include <cstdint>
#include <cstdio>

namespace chipops {
namespace {

bool InRange(int value, int low, int high) { return value >= low && value <= high; }

// Days from 1970-01-01 to the date (proleptic Gregorian).
int64_t DaysFromCivil(int year, int month, int day) {
  // Years are counted from March, so that a leap day falls at the very end of its year.
  const int64_t y = year - (month <= 2 ? 1 : 0);
  // Rounds down for negative years too, which keeps yearOfEra within 0 to 399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yearOfEra = y - era * 400;
  // March is month 0 here. The formula gives the days before a month: April, month 1, gives 155 /
  // 5 = 31.
  const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // 400 years hold 146097 days; the last number makes 1970-01-01 come out as 0.
  return era * 146097 + dayOfEra - 719468;
}

std::string RangeWarning(const char* field, int low, int high) {
  char text[80];
  std::snprintf(text, sizeof text, "Please enter for %s a value between %d and %d.", field, low, high);
  return text;
}

}  // namespace

std::string ValidateTime(const ClockInput& input) {
  const int firstHour = input.hours12 ? 1 : 0;
  const int lastHour = input.hours12 ? 12 : 23;
  if (!InRange(input.hour, firstHour, lastHour)) return RangeWarning("hours", firstHour, lastHour);
  if (!InRange(input.minute, 0, 59)) return RangeWarning("minutes", 0, 59);
  if (!InRange(input.second, 0, 59)) return RangeWarning("seconds", 0, 59);
  return {};
}

std::string ValidateDate(const ClockInput& input) {
  if (!InRange(input.year, 2000, 2099)) return RangeWarning("year", 2000, 2099);
  if (!InRange(input.month, 1, 12)) return RangeWarning("month", 1, 12);
  // Year and month must have passed by now: DaysInMonth gives 0 for a bad month.
  const int days = DaysInMonth(input.year, input.month);
  if (!InRange(input.day, 1, days)) return RangeWarning("day", 1, days);
  return {};
}

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int DaysInMonth(int year, int month) {
  static constexpr int kDays[2][12] = {{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
                                       {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}};
  if (!InRange(month, 1, 12)) return 0;
  return kDays[IsLeapYear(year) ? 1 : 0][month - 1];
}

// Returns 1 for Monday to 7 for Sunday, and 0 when there is no such date.
int DayOfTheWeek(int year, int month, int day) {
  if (!InRange(year, 1, 9999) || !InRange(day, 1, DaysInMonth(year, month))) return 0;
  const int64_t days = DaysFromCivil(year, month, day);  // 1970-01-01 was a Thursday (4)
  // Day 0 gives 3 + 1 = 4, Thursday. Adding 7 keeps the remainder positive before 1970: day -5
  // gives -2, then 5, then 6, Saturday.
  return static_cast<int>(((days + 3) % 7 + 7) % 7) + 1;
}

int64_t CivilSeconds(int year, int month, int day, int hour24, int minute, int second) {
  return DaysFromCivil(year, month, day) * 86400 + hour24 * 3600 + minute * 60 + second;
}

// The casts narrow to bytes without a check, so the input must be valid. 2024 is stored as 24.
udevice::ClockRecord ToRecord(const ClockInput& input) {
  udevice::ClockRecord record{};
  record.Hour = static_cast<uint8_t>(input.hour);
  record.Minute = static_cast<uint8_t>(input.minute);
  record.Second = static_cast<uint8_t>(input.second);
  record.Day = static_cast<uint8_t>(input.day);
  record.Month = static_cast<uint8_t>(input.month);
  record.Year = static_cast<uint8_t>(input.year - 2000);
  record.WeekDay = static_cast<uint8_t>(DayOfTheWeek(record.Year + 2000, record.Month, record.Day));
  record.Hours12 = input.hours12 ? 1 : 0;
  record.PM = input.pm ? 1 : 0;
  record.SecondsBit7 = 0;
  return record;
}

void To12Hour(ClockInput& input) {
  input.hours12 = true;
  // Must be set before the hour is overwritten. 0 becomes 12 AM, 12 stays 12 PM and 15 becomes 3
  // PM.
  input.pm = input.hour >= 12;
  input.hour = input.hour % 12 == 0 ? 12 : input.hour % 12;
}

std::string ValidateClock(ClockInput& input, bool hours12) {
  std::string warning = ValidateTime(input);
  if (warning.empty()) warning = ValidateDate(input);
  // Input already in 12-hour form stays so even when hours12 is false; nothing converts it back.
  if (warning.empty() && hours12 && !input.hours12) To12Hour(input);
  return warning;
}

int Hour24(const udevice::ClockRecord& record) {
  if (!record.Hours12) return record.Hour;
  // The remainder turns 12 into 0 first, so 12 AM gives 0 and 12 PM gives 12.
  return record.Hour % 12 + (record.PM ? 12 : 0);
}

bool IsValidClock(const udevice::ClockRecord& record) {
  const int year = record.Year + 2000;
  const bool hourOk = record.Hours12 ? InRange(record.Hour, 1, 12) : InRange(record.Hour, 0, 23);
  return hourOk && record.Year <= 99 && record.Minute <= 59 && record.Second <= 59 && InRange(record.Month, 1, 12) &&
         InRange(record.Day, 1, DaysInMonth(year, record.Month));
}

int64_t RecordSeconds(const udevice::ClockRecord& record) {
  return CivilSeconds(record.Year + 2000, record.Month, record.Day, Hour24(record), record.Minute, record.Second);
}

int64_t ChipSeconds(const udevice::RegisterImage& image) {
  udevice::ClockRecord record{};
  udevice::DecodeClock(image, record);
  // -1 cannot be mistaken for a time, as valid records start in 2000 and give positive seconds.
  return IsValidClock(record) ? RecordSeconds(record) : -1;
}

}  // namespace chipops
