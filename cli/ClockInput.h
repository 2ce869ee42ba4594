// Time and date given to the chip: the checks and warnings of the program's
// Write time and Write date, the day of the week it writes, and the calendar
// arithmetic the clock command needs.
#pragma once

#include <cstdint>
#include <string>

#include "uDevice.h"

namespace horalux {

// A time and date as the user gives them. hour is 1..12 when hours12, else 0..23.
struct ClockInput {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  bool hours12 = false;
  bool pm = false;
};

// The checks of Write time: hours (by mode), minutes, seconds. Empty when
// accepted, otherwise the warning of the first field that fails.
std::string ValidateTime(const ClockInput& input);

// The checks of Write date: year, month, day. Same contract.
std::string ValidateDate(const ClockInput& input);

bool IsLeapYear(int year);
// Days of month 1..12 in that year.
int DaysInMonth(int year, int month);

// ISO day of the week, 1 = Monday .. 7 = Sunday; 0 when the date does not exist.
int DayOfTheWeek(int year, int month, int day);

// "YYYY-MM-DD hh:mm:ss", the two parts split by a blank or a 'T', optionally
// followed by " AM" or " PM", which selects 12-hour mode. Only the shape is
// checked here; ranges are Validate*'s.
bool ParseClockText(const std::string& text, ClockInput& input);

// A 24-hour time put into 12-hour mode: 0 is 12 AM, 12 is 12 PM, 13 is 1 PM.
void To12Hour(ClockInput& input);

// The register record the program writes: WeekDay from the date, bit 7 of
// the seconds clear. input must have passed both checks.
udevice::ClockRecord ToRecord(const ClockInput& input);

// Seconds since 1970-01-01 00:00:00 on the proleptic Gregorian calendar.
int64_t CivilSeconds(int year, int month, int day, int hour24, int minute, int second);

// The 24-hour hour of a decoded record.
int Hour24(const udevice::ClockRecord& record);

// True when the record holds a time and a date that exist.
bool IsValidClock(const udevice::ClockRecord& record);

}  // namespace horalux
