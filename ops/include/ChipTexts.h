// Texts and values of decoded registers, in the main window's formats:
// "%.02d" for time and date fields, "%.02f" for the temperature in degrees,
// plain decimal for the counter and its split into seconds, milliseconds and
// microseconds. The program and horalux show them, the Python package returns
// the temperature in degrees, and the dump record (DumpRecord.h) is made of
// them.
#pragma once

#include <cstdint>
#include <string>

#include "uDevice.h"

namespace chipops {

// "hh:mm:ss", the hour as stored (1..12 in 12-hour mode).
std::string TimeText(const udevice::ClockRecord& record);
// "AM" or "PM" in 12-hour mode, empty in 24-hour mode.
std::string AmPmText(const udevice::ClockRecord& record);
// "dd/MM/yyyy" as the date edits show it.
std::string DateText(const udevice::ClockRecord& record);
// "yyyy-MM-dd", the ISO 8601 date that JSON records carry.
std::string IsoDateText(const udevice::ClockRecord& record);
// "yyyy-MM-dd hh:mm:ss", followed by " AM" or " PM" in 12-hour mode: the form
// that `clock --set` takes.
std::string ClockText(const udevice::ClockRecord& record);

// "Monday" .. "Sunday" for 1..7, empty otherwise.
const char* WeekDayName(int weekDay);

// The temperature word counts hundredths of a degree Celsius.
double TemperatureCelsius(uint16_t word);
// TemperatureCelsius in "%.02f" (2500 gives "25.00").
std::string TemperatureText(uint16_t word);

// The accumulative counter counts steps of 6 ns.
inline constexpr uint32_t kCounterStepNs = 6;

// The counter's time in whole microseconds, split into seconds,
// milliseconds and microseconds.
struct CounterSplit {
  uint32_t seconds;
  uint32_t milliseconds;
  uint32_t microseconds;
};
CounterSplit SplitCounter(uint32_t counter);

// The eight bits of a byte, bit 7 first, as the bit rows show them.
std::string BitsText(uint8_t value);

}  // namespace chipops
