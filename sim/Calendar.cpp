/*
 * Keeps a date and time as BCD register bytes and moves them on as monotonic time passes.
 * secondStartNs_ marks the moment the current second began; CatchUp turns the whole seconds since
 * then into ticks or, for a long span, into one calculation through seconds since 1970. Write and
 * Setting catch up first, so that elapsed time is applied to the old bytes. Registers may hold
 * values that are no date; those are ticked by the carry rules until they form one. Years stay
 * within 2000..2099 and wrap.
 */
#include "sim/Calendar.h"

#include <algorithm>

#include "sim/Clock.h"

namespace sim {
namespace {

constexpr int64_t kSecondsPerDay = 86400;
// Spans up to this long are ticked second by second.
constexpr int64_t kTickedSpanSeconds = 2 * kSecondsPerDay;

// Rounds down where C++ division rounds towards zero: -1 / 86400 is 0, but FloorDiv gives -1, so a
// moment before 1970 falls in the day before.
int64_t FloorDiv(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// For a positive b the result is 0..b-1, also for a negative a: FloorMod(-1, 7) is 6.
int64_t FloorMod(int64_t a, int64_t b) { return a - FloorDiv(a, b) * b; }

// Days since 1970-01-01 of a proleptic Gregorian date (month 1..12).
int64_t DaysFromCivil(int64_t year, int month, int day) {
  // The year is counted from March, which puts the leap day at its end; January and February
  // belong to the year before.
  year -= month <= 2 ? 1 : 0;
  const int64_t era = FloorDiv(year, 400);
  const int64_t yearOfEra = year - era * 400;
  // With March as month 0, (153 * m + 2) / 5 is the number of days before month m: 31 for April (m
  // = 1), 61 for May (m = 2).
  const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // 400 years have 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01.
  return era * 146097 + dayOfEra - 719468;
}

struct CivilDate {
  int64_t year;
  int month;
  int day;
};

// The inverse of DaysFromCivil, with the same eras and years from March.
CivilDate CivilFromDays(int64_t days) {
  days += 719468;
  const int64_t era = FloorDiv(days, 146097);
  const int64_t dayOfEra = days - era * 146097;
  // The leap days are taken out before dividing. Day 1460 is the 29 February that ends year 3:
  // (1460 - 1) / 365 = 3, where 1460 / 365 would already say 4.
  const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const int64_t monthIndex = (5 * dayOfYear + 2) / 153;
  const int day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
  const int month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
  return {yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

// 1 = Monday .. 7 = Sunday; 1970-01-01 was a Thursday.
int IsoWeekday(int64_t days) { return static_cast<int>(FloorMod(days + 3, 7)) + 1; }

// Within 2000..2099 every fourth year is a leap year (2000 included).
int DaysInMonth(int month, int yearInCentury) {
  switch (month) {
    case 2:
      return yearInCentury % 4 == 0 ? 29 : 28;
    case 4:
    case 6:
    case 9:
    case 11:
      return 30;
    default:
      return 31;
  }
}

bool IsBcd(uint8_t value) { return (value & 0x0F) <= 9 && (value >> 4) <= 9; }

const int64_t kDays2000 = DaysFromCivil(2000, 1, 1);

}  // namespace

// For 0..99 only: 59 becomes 5 * 16 + 9 = 0x59.
uint8_t ToBcd(int value) { return static_cast<uint8_t>((value / 10) * 16 + value % 10); }

// Digits above 9 are not refused but summed, so 0x1A reads as 20. Code that must tell such bytes
// apart asks IsBcd first.
int FromBcd(uint8_t bcd) { return (bcd & 0x0F) + (bcd >> 4) * 10; }

void Calendar::Set(const ClockSetting& setting, int64_t monotonicNs) {
  const int64_t seconds = FloorDiv(setting.civilNs, kNsPerSecond);
  if (setting.registers) {
    registers_ = *setting.registers;
    constexpr int64_t kCenturySeconds = kDaysPerCentury * kSecondsPerDay;
    // The registers know only two digits of the year, so the difference is reduced to within half
    // a century either way: one century and 5 seconds counts as 5 seconds. A negative result
    // leaves the registers as given, since Advance ignores it.
    const int64_t since =
        FloorMod(seconds - CivilSeconds() + kCenturySeconds / 2, kCenturySeconds) - kCenturySeconds / 2;
    Advance(since);
  } else {
    Load(seconds, setting.hours12, setting.secondsFlag, setting.weekdayShift);
  }
  // Puts the start of the second back by the fraction already gone: at 0.3 s into a second, the
  // next tick is due 0.7 s from now.
  secondStartNs_ = monotonicNs - (setting.civilNs - seconds * kNsPerSecond);
}

ClockSetting Calendar::Setting(int64_t monotonicNs) {
  CatchUp(monotonicNs);
  ClockSetting setting;
  const int64_t seconds = CivilSeconds();
  setting.civilNs = seconds * kNsPerSecond + (monotonicNs - secondStartNs_);
  setting.hours12 = (registers_[kHours] & kHours12Bit) != 0;
  setting.secondsFlag = (registers_[kSeconds] & kSecondsFlagBit) != 0;
  const int weekday = FromBcd(registers_[kWeekDay]);
  if (weekday >= 1 && weekday <= 7) {
    // The weekday register runs independently of the date, so its distance from the true weekday
    // is kept: a 3 on a Monday is a shift of 2.
    setting.weekdayShift = static_cast<int>(FloorMod(weekday - IsoWeekday(FloorDiv(seconds, kSecondsPerDay)), 7));
  }
  if (!Valid()) {
    // Civil time, flags and shift cannot reproduce registers that are off the calendar or have
    // hour bit 7 set, so the raw bytes go along.
    setting.registers = registers_;
  }
  return setting;
}

void Calendar::CatchUp(int64_t monotonicNs) {
  const int64_t seconds = FloorDiv(monotonicNs - secondStartNs_, kNsPerSecond);
  if (seconds > 0) {
    Advance(seconds);
    // Moves on by whole seconds only, which keeps the fraction: after 2.7 s there are 2 ticks and
    // 0.7 s remain towards the next.
    secondStartNs_ += seconds * kNsPerSecond;
  }
}

void Calendar::Write(int reg, uint8_t value, int64_t monotonicNs) {
  CatchUp(monotonicNs);
  registers_[reg] = value;
  if (reg == kSeconds) {
    // Writing the seconds restarts the running second, so the next tick comes a full second after
    // the write.
    secondStartNs_ = monotonicNs;
  }
}

// Carries from register to register and returns at the first that needs no carry. A value beyond
// its limit counts as the limit: seconds of 75 go to 0 and carry into the minutes.
void Calendar::Tick() {
  auto& r = registers_;
  const int second = FromBcd(r[kSeconds] & 0x7F);
  if (second < 59) {
    r[kSeconds] = static_cast<uint8_t>((r[kSeconds] & kSecondsFlagBit) | ToBcd(second + 1));
    return;
  }
  r[kSeconds] &= kSecondsFlagBit;

  const int minute = FromBcd(r[kMinutes]);
  if (minute < 59) {
    r[kMinutes] = ToBcd(minute + 1);
    return;
  }
  r[kMinutes] = 0;

  const uint8_t keptHourBits = r[kHours] & 0xC0;  // bit 7 as written, bit 6 the mode
  if ((r[kHours] & kHours12Bit) != 0) {
    const int hour = FromBcd(r[kHours] & 0x1F);
    bool pm = (r[kHours] & kHoursPmBit) != 0;
    bool newDay = false;
    int next;
    if (hour == 11) {  // 11 AM -> 12 PM; 11 PM -> 12 AM of the next day
      next = 12;
      newDay = pm;
      pm = !pm;
    } else {
      // 12 goes to 1 in the same half of the day, because AM and PM already changed on the step
      // from 11 to 12.
      next = hour >= 12 ? 1 : hour + 1;
    }
    r[kHours] = static_cast<uint8_t>(keptHourBits | (pm ? kHoursPmBit : 0) | ToBcd(next));
    if (!newDay) {
      return;
    }
  } else {
    const int hour = FromBcd(r[kHours] & 0x3F);
    if (hour < 23) {
      r[kHours] = static_cast<uint8_t>(keptHourBits | ToBcd(hour + 1));
      return;
    }
    r[kHours] = keptHourBits;
  }

  const int weekday = FromBcd(r[kWeekDay]);
  // Stepped with the day, not worked out from the date, so a weekday that was set differently
  // stays different. 7 and values outside 1..7 go to 1.
  r[kWeekDay] = ToBcd(weekday >= 1 && weekday < 7 ? weekday + 1 : 1);

  const int day = FromBcd(r[kDay]);
  const int month = FromBcd(r[kMonth]);
  const int year = FromBcd(r[kYear]);
  // A day past the month's end carries like the last one: 31 February is followed by 1 March.
  if (day < DaysInMonth(month, year)) {
    r[kDay] = ToBcd(day + 1);
    return;
  }
  r[kDay] = 0x01;
  if (month < 12) {
    r[kMonth] = ToBcd(month + 1);
    return;
  }
  r[kMonth] = 0x01;
  r[kYear] = year < 99 ? ToBcd(year + 1) : 0x00;
}

void Calendar::Advance(int64_t seconds) {
  // A clock off the calendar is back on it within a year of ticks (the year
  // byte carries at the latest on 31 December).
  while (seconds > 0 && (seconds <= kTickedSpanSeconds || !OnTheCalendar())) {
    Tick();
    --seconds;
  }
  if (seconds <= 0) {
    return;
  }
  // Load rewrites the whole hours byte, so bit 7, which is no part of the time, is saved and put
  // back afterwards.
  const uint8_t hoursBit7 = registers_[kHours] & 0x80;
  const int64_t from = CivilSeconds();
  const int weekday = FromBcd(registers_[kWeekDay]);
  const int shift = static_cast<int>(FloorMod(weekday - IsoWeekday(FloorDiv(from, kSecondsPerDay)), 7));
  Load(from + seconds, (registers_[kHours] & kHours12Bit) != 0, (registers_[kSeconds] & kSecondsFlagBit) != 0, shift);
  registers_[kHours] |= hoursBit7;
}

// Stricter than OnTheCalendar by hour bit 7. Advance can preserve that bit and uses the looser
// test; Setting can carry it only in raw registers and uses this one.
bool Calendar::Valid() const { return (registers_[kHours] & 0x80) == 0 && OnTheCalendar(); }

bool Calendar::OnTheCalendar() const {
  const auto& r = registers_;
  const uint8_t hours = r[kHours];
  const bool hours12 = (hours & kHours12Bit) != 0;
  const uint8_t hourBits = hours & (hours12 ? 0x1F : 0x3F);
  // The digits are tested before the ranges, as FromBcd would turn 0x1A into an acceptable 20.
  if (!IsBcd(r[kSeconds] & 0x7F) || !IsBcd(r[kMinutes]) || !IsBcd(hourBits) || !IsBcd(r[kWeekDay]) || !IsBcd(r[kDay]) ||
      !IsBcd(r[kMonth]) || !IsBcd(r[kYear])) {
    return false;
  }
  const int hour = FromBcd(hourBits);
  const int weekday = FromBcd(r[kWeekDay]);
  const int month = FromBcd(r[kMonth]);
  const int day = FromBcd(r[kDay]);
  return FromBcd(r[kSeconds] & 0x7F) <= 59 && FromBcd(r[kMinutes]) <= 59 &&
         (hours12 ? hour >= 1 && hour <= 12 : hour <= 23) && weekday >= 1 && weekday <= 7 && month >= 1 &&
         month <= 12 && day >= 1 && day <= DaysInMonth(month, FromBcd(r[kYear]));
}

// Also gives a usable count for registers off the calendar: the month is clamped to 1..12, and the
// day is added to the first of the month, so 31 February 2001 counts as 3 March.
int64_t Calendar::CivilSeconds() const {
  const auto& r = registers_;
  const int month = std::clamp(FromBcd(r[kMonth]), 1, 12);
  const int64_t days = DaysFromCivil(2000 + FromBcd(r[kYear]), month, 1) + FromBcd(r[kDay]) - 1;
  int hour;
  if ((r[kHours] & kHours12Bit) != 0) {
    // 12 % 12 is 0, so 12 AM becomes hour 0 and 12 PM hour 12.
    hour = FromBcd(r[kHours] & 0x1F) % 12 + ((r[kHours] & kHoursPmBit) != 0 ? 12 : 0);
  } else {
    hour = FromBcd(r[kHours] & 0x3F);
  }
  return days * kSecondsPerDay + hour * 3600 + FromBcd(r[kMinutes]) * 60 + FromBcd(r[kSeconds] & 0x7F);
}

void Calendar::Load(int64_t civilSeconds, bool hours12, bool secondsFlag, int weekdayShift) {
  const int64_t days = FloorDiv(civilSeconds, kSecondsPerDay);
  const int64_t secondOfDay = civilSeconds - days * kSecondsPerDay;
  // Folds the date into the century by whole multiples of kDaysPerCentury, so that the year fits
  // its two digits.
  const CivilDate date = CivilFromDays(kDays2000 + FloorMod(days - kDays2000, kDaysPerCentury));
  const int hour = static_cast<int>(secondOfDay / 3600);

  auto& r = registers_;
  r[kSeconds] = static_cast<uint8_t>(ToBcd(static_cast<int>(secondOfDay % 60)) | (secondsFlag ? kSecondsFlagBit : 0));
  r[kMinutes] = ToBcd(static_cast<int>(secondOfDay / 60 % 60));
  if (hours12) {
    const int hour12 = hour % 12 == 0 ? 12 : hour % 12;
    r[kHours] = static_cast<uint8_t>(kHours12Bit | (hour >= 12 ? kHoursPmBit : 0) | ToBcd(hour12));
  } else {
    r[kHours] = ToBcd(hour);
  }
  // Uses the day count before folding. A Saturday (6) with a shift of 2 gives (6 - 1 + 2) % 7 + 1
  // = 1, Monday.
  r[kWeekDay] = ToBcd((IsoWeekday(days) - 1 + FloorMod(weekdayShift, 7)) % 7 + 1);
  r[kDay] = ToBcd(date.day);
  r[kMonth] = ToBcd(date.month);
  r[kYear] = ToBcd(static_cast<int>(date.year - 2000));
}

}  // namespace sim
