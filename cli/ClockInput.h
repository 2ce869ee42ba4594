// Time and date given to the chip on the command line: the text of --set,
// the checks with their 12-hour conversion, and the calendar arithmetic the
// clock command needs.
#pragma once

#include <cstdint>
#include <string>

#include "ClockRules.h"
#include "HostClocks.h"
#include "uDevice.h"

namespace horalux {

// The checks, warnings, calendar and register record are the program's own
// (ClockRules.h); the commands use them as they are.
using chipops::CivilSeconds;
using chipops::ClockInput;
using chipops::DayOfTheWeek;
using chipops::DaysInMonth;
using chipops::Hour24;
using chipops::IsLeapYear;
using chipops::IsValidClock;
using chipops::ToRecord;
using chipops::ValidateClock;

// "YYYY-MM-DD hh:mm:ss", the two parts split by a blank or a 'T', optionally
// followed by " AM" or " PM", which selects 12-hour mode. Only the shape is
// checked here; ranges are Validate*'s.
bool ParseClockText(const std::string& text, ClockInput& input);

// The system's civil time of a moment, as the drift measurement reads it.
using chipops::SystemTime;
using chipops::ToSystemTime;

// The inverse: the moment, in seconds since 1970-01-01 00:00:00 UTC, at which
// the system's civil time (local, or UTC) reads civilSeconds. A local time
// that occurs twice or not at all around a change of summer time is resolved
// as mktime(3) resolves it.
int64_t FromCivilSeconds(int64_t civilSeconds, bool utc);

// What to set the system clock to at nowNs (UTC nanoseconds) so that it
// agrees with a chip whose seconds ticked to chip at tickNs.
int64_t SystemClockFromChip(const udevice::ClockRecord& chip, int64_t tickNs, int64_t nowNs, bool utc);

}  // namespace horalux
