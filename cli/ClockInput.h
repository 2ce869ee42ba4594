// Time and date given to the chip on the command line: the text of --set,
// 12-hour conversion, and the calendar arithmetic the clock command needs.
#pragma once

#include <cstdint>
#include <string>

#include "ClockRules.h"
#include "uDevice.h"

namespace horalux {

// The checks, warnings, calendar and register record are the program's own
// (ClockRules.h); the commands use them as they are.
using chipops::CivilSeconds;
using chipops::ClockInput;
using chipops::DayOfTheWeek;
using chipops::DaysInMonth;
using chipops::IsLeapYear;
using chipops::ToRecord;
using chipops::ValidateDate;
using chipops::ValidateTime;

// "YYYY-MM-DD hh:mm:ss", the two parts split by a blank or a 'T', optionally
// followed by " AM" or " PM", which selects 12-hour mode. Only the shape is
// checked here; ranges are Validate*'s.
bool ParseClockText(const std::string& text, ClockInput& input);

// A 24-hour time put into 12-hour mode: 0 is 12 AM, 12 is 12 PM, 13 is 1 PM.
void To12Hour(ClockInput& input);

// The 24-hour hour of a decoded record.
int Hour24(const udevice::ClockRecord& record);

// True when the record holds a time and a date that exist.
bool IsValidClock(const udevice::ClockRecord& record);

}  // namespace horalux
