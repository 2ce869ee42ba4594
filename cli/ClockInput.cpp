#include "ClockInput.h"

#include <cstdio>

namespace horalux {
namespace {

bool InRange(int value, int low, int high) { return value >= low && value <= high; }

// Days from 1970-01-01 to the date (proleptic Gregorian).
int64_t DaysFromCivil(int year, int month, int day) {
  const int64_t y = year - (month <= 2 ? 1 : 0);
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yearOfEra = y - era * 400;
  const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

// Reads minCount to maxCount decimal digits at text[pos], moving pos past them.
bool Digits(const std::string& text, size_t& pos, size_t minCount, size_t maxCount, int& value) {
  size_t count = 0;
  value = 0;
  while (pos < text.size() && count < maxCount && text[pos] >= '0' && text[pos] <= '9') {
    value = value * 10 + (text[pos] - '0');
    ++pos;
    ++count;
  }
  return count >= minCount;
}

bool Literal(const std::string& text, size_t& pos, char c) {
  if (pos >= text.size() || text[pos] != c) return false;
  ++pos;
  return true;
}

}  // namespace

std::string ValidateTime(const ClockInput& input) {
  if (input.hours12) {
    if (!InRange(input.hour, 1, 12)) return "Please enter for hours a value between 1 and 12.";
  } else if (!InRange(input.hour, 0, 23)) {
    return "Please enter for hours a value between 0 and 23.";
  }
  if (!InRange(input.minute, 0, 59)) return "Please enter for minutes a value between 0 and 59.";
  if (!InRange(input.second, 0, 59)) return "Please enter for seconds a value between 0 and 59.";
  return {};
}

std::string ValidateDate(const ClockInput& input) {
  if (!InRange(input.year, 2000, 2099)) return "Please enter for year a value between 2000 and 2099.";
  if (!InRange(input.month, 1, 12)) return "Please enter for month a value between 1 and 12.";
  const int days = DaysInMonth(input.year, input.month);
  if (!InRange(input.day, 1, days)) {
    char text[64];
    std::snprintf(text, sizeof text, "Please enter for day a value between 1 and %d.", days);
    return text;
  }
  return {};
}

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int DaysInMonth(int year, int month) {
  static const int kDays[2][12] = {{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
                                   {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}};
  return kDays[IsLeapYear(year) ? 1 : 0][month - 1];
}

int DayOfTheWeek(int year, int month, int day) {
  if (year < 1 || year > 9999 || !InRange(month, 1, 12) || !InRange(day, 1, DaysInMonth(year, month))) return 0;
  const int64_t days = DaysFromCivil(year, month, day);  // 1970-01-01 was a Thursday (4)
  return static_cast<int>(((days + 3) % 7 + 7) % 7) + 1;
}

bool ParseClockText(const std::string& text, ClockInput& input) {
  ClockInput parsed;
  size_t pos = 0;
  const bool shaped = Digits(text, pos, 4, 4, parsed.year) && Literal(text, pos, '-') &&
                      Digits(text, pos, 1, 2, parsed.month) && Literal(text, pos, '-') &&
                      Digits(text, pos, 1, 2, parsed.day) && (Literal(text, pos, ' ') || Literal(text, pos, 'T')) &&
                      Digits(text, pos, 1, 2, parsed.hour) && Literal(text, pos, ':') &&
                      Digits(text, pos, 1, 2, parsed.minute) && Literal(text, pos, ':') &&
                      Digits(text, pos, 1, 2, parsed.second);
  if (!shaped) return false;
  const std::string rest = text.substr(pos);
  if (rest == " AM" || rest == " PM") {
    parsed.hours12 = true;
    parsed.pm = rest == " PM";
  } else if (!rest.empty()) {
    return false;
  }
  input = parsed;
  return true;
}

void To12Hour(ClockInput& input) {
  input.hours12 = true;
  input.pm = input.hour >= 12;
  input.hour = input.hour % 12 == 0 ? 12 : input.hour % 12;
}

udevice::ClockRecord ToRecord(const ClockInput& input) {
  udevice::ClockRecord record{};
  record.Hour = static_cast<uint8_t>(input.hour);
  record.Minute = static_cast<uint8_t>(input.minute);
  record.Second = static_cast<uint8_t>(input.second);
  record.Day = static_cast<uint8_t>(input.day);
  record.Month = static_cast<uint8_t>(input.month);
  record.Year = static_cast<uint8_t>(input.year - 2000);
  record.WeekDay = static_cast<uint8_t>(DayOfTheWeek(input.year, input.month, input.day));
  record.Hours12 = input.hours12 ? 1 : 0;
  record.PM = input.pm ? 1 : 0;
  record.SecondsBit7 = 0;
  return record;
}

int64_t CivilSeconds(int year, int month, int day, int hour24, int minute, int second) {
  return DaysFromCivil(year, month, day) * 86400 + hour24 * 3600 + minute * 60 + second;
}

int Hour24(const udevice::ClockRecord& record) {
  if (!record.Hours12) return record.Hour;
  return record.Hour % 12 + (record.PM ? 12 : 0);
}

bool IsValidClock(const udevice::ClockRecord& record) {
  const int year = record.Year + 2000;
  const bool hourOk = record.Hours12 ? InRange(record.Hour, 1, 12) : InRange(record.Hour, 0, 23);
  return hourOk && record.Year <= 99 && record.Minute <= 59 && record.Second <= 59 && InRange(record.Month, 1, 12) &&
         InRange(record.Day, 1, DaysInMonth(year, record.Month));
}

}  // namespace horalux
