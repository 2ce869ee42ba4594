// The chip's time-keeping: registers 0..6 (seconds, minutes, hours, day of
// week, day, month, year; packed BCD) and the one-second tick that carries
// through them. The registers hold whatever was last written or ticked, like a
// real chip; the tick handles 12/24-hour mode, AM/PM, month lengths, leap years
// and the day of the week, and wraps from 31 Dec 2099 to 1 Jan 2000.
//
// A date or time outside the calendar (31 February, minute 75, a nibble above
// 9) is neither refused nor corrected: the tick counts on from it as the
// chip's counters do. Each field carries into the next when it reaches its
// end or stands beyond it, so 31 Feb 23:59:59 becomes 1 Mar 00:00:00, and the
// fields that do not carry keep their bytes. The clock is back on the
// calendar after at most one carry of each field.
//
// Time is kept as the registers plus the moment (monotonic) at which the
// current second began. Nothing ticks by itself: CatchUp applies the whole
// seconds that have passed since then.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace sim {

// Bits of the clock registers with a meaning of their own.
inline constexpr uint8_t kSecondsFlagBit = 0x80;  // seconds: a flag the chip keeps as written
inline constexpr uint8_t kHours12Bit = 0x40;      // hours: 12-hour mode
inline constexpr uint8_t kHoursPmBit = 0x20;      // hours in 12-hour mode: PM

// Days from 1 Jan 2000 to 1 Jan 2100: the chip's calendar repeats after them
// (its two-digit year makes every fourth year a leap year).
inline constexpr int64_t kDaysPerCentury = 36525;

inline constexpr int kClockRegisterCount = 7;
using ClockRegisters = std::array<uint8_t, kClockRegisterCount>;

// The clock as the battery keeps it across runs.
struct ClockSetting {
  int64_t civilNs = 0;   // the chip's time: ns since 1970-01-01 00:00:00 on its calendar
  bool hours12 = false;  // the hours register is in 12-hour mode
  bool secondsFlag = false;
  int weekdayShift = 0;  // chip's day of week minus the calendar's (ISO) day of week, 0..6
  // Set when the registers hold no valid date and time: the bytes themselves
  // as they stood at the second their fields add up to (which civilNs then
  // counts from), so that they come back as written rather than rebuilt
  // from civilNs.
  std::optional<ClockRegisters> registers;
};

class Calendar {
 public:
  static constexpr int kRegisterCount = kClockRegisterCount;
  enum Register { kSeconds = 0, kMinutes, kHours, kWeekDay, kDay, kMonth, kYear };

  // Saturday 2000-01-01 00:00:00 in 24-hour mode; the first second begins
  // at monotonicNs.
  explicit Calendar(int64_t monotonicNs = 0) : secondStartNs_(monotonicNs) {}

  // Puts the clock at the setting; the current second began at
  // monotonicNs minus the sub-second part of the setting's time. A setting
  // with its registers takes them as they are, ticked on by the seconds
  // from the time their fields add up to until the setting's time (taken
  // within half a chip century either way: the battery keeps the time
  // modulo one).
  void Set(const ClockSetting& setting, int64_t monotonicNs);

  // The clock as it stands at monotonicNs (after catching up). Registers that
  // hold values outside the calendar count as the time their fields add up to,
  // and come with the setting as they are.
  ClockSetting Setting(int64_t monotonicNs);

  // Applies every whole second that has passed by monotonicNs.
  void CatchUp(int64_t monotonicNs);

  uint8_t Read(int reg) const { return registers_[reg]; }

  // Catches up, then stores the byte as it is. Writing the seconds register
  // restarts the second.
  void Write(int reg, uint8_t value, int64_t monotonicNs);

  // One second later.
  void Tick();

  // That many seconds later: short spans tick by tick, and so does a clock
  // holding values outside the calendar until a carry brings it back; the
  // rest of a long span goes in one step.
  void Advance(int64_t seconds);

  // True when the registers hold a real date and time in their mode.
  bool Valid() const;

 private:
  // Valid, but for bit 7 of the hours register, which the tick keeps as it is.
  bool OnTheCalendar() const;
  int64_t CivilSeconds() const;
  void Load(int64_t civilSeconds, bool hours12, bool secondsFlag, int weekdayShift);

  std::array<uint8_t, kRegisterCount> registers_{0x00, 0x00, 0x00, 0x06, 0x01, 0x01, 0x00};
  int64_t secondStartNs_;
};

// Packed BCD, as the chip stores its clock. FromBcd takes nibbles at face value.
uint8_t ToBcd(int value);
int FromBcd(uint8_t bcd);

}  // namespace sim
