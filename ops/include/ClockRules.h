// The time and date a user gives the chip: the checks of Write time and
// Write date with the warnings both front ends show word for word, the
// calendar they rest on, and the register record that is written.
#pragma once

#include <cstdint>
#include <string>

#include "uDevice.h"

namespace chipops {

// A time and date as the user gives them. hour is 1..12 when hours12, else
// 0..23. A value that is not a number is best given as -1, which every range
// refuses.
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

// The checks of Write time: hours (by mode), minutes, seconds, in that order.
// Empty when accepted, otherwise the warning of the first field that fails.
std::string ValidateTime(const ClockInput& input);

// The checks of Write date: year 2000-2099, month, then the day against the
// month's length. Same contract.
std::string ValidateDate(const ClockInput& input);

bool IsLeapYear(int year);

// Days of month 1..12 in that year; 0 for any other month.
int DaysInMonth(int year, int month);

// ISO day of the week, 1 = Monday .. 7 = Sunday; 0 when the date does not
// exist (years 1..9999).
int DayOfTheWeek(int year, int month, int day);

// Seconds since 1970-01-01 00:00:00 on the proleptic Gregorian calendar.
int64_t CivilSeconds(int year, int month, int day, int hour24, int minute, int second);

// The register record of a write: every field the low 8 bits of its value
// (the year less 2000), the day of the week worked out from those bytes (0
// when they name no date), and bit 7 of the seconds clear. Values that passed
// the checks come out as given.
udevice::ClockRecord ToRecord(const ClockInput& input);

// A 24-hour time put into 12-hour mode: 0 is 12 AM, 12 is 12 PM, 13 is 1 PM.
void To12Hour(ClockInput& input);

// The checks of a write of the whole clock (ValidateTime, then ValidateDate),
// with the same contract. With hours12, a time in 24-hour mode is checked as
// given and, once accepted, put into 12-hour mode; a time already in 12-hour
// mode stays as it is.
std::string ValidateClock(ClockInput& input, bool hours12);

// The 24-hour hour of a decoded record.
int Hour24(const udevice::ClockRecord& record);

// True when the record holds a time and a date that exist.
bool IsValidClock(const udevice::ClockRecord& record);

// The record's time as seconds since 1970-01-01 00:00:00 on its calendar.
int64_t RecordSeconds(const udevice::ClockRecord& record);

// The time in an image of the clock registers (0-6) as RecordSeconds has
// it; -1 when they hold no valid time and date.
int64_t ChipSeconds(const udevice::RegisterImage& image);

}  // namespace chipops
