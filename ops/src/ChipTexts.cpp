/*
 * Turns clock records, temperature words, counters and bytes into text or numbers for display.
 * Each function works from its argument alone and checks no clock field for range, so an
 * impossible time is shown as it stands. ClockText joins the date, time and AM/PM pieces.
 */
#include "ChipTexts.h"

#include <cstdio>

namespace chipops {

std::string TimeText(const udevice::ClockRecord& record) {
  char text[16];
  // The hour is printed as stored: 3 PM in 12-hour mode gives "03", so AmPmText must be shown with
  // it.
  std::snprintf(text, sizeof text, "%.02d:%.02d:%.02d", record.Hour, record.Minute, record.Second);
  return text;
}

std::string AmPmText(const udevice::ClockRecord& record) {
  if (!record.Hours12) return {};
  return record.PM ? "PM" : "AM";
}

std::string DateText(const udevice::ClockRecord& record) {
  char text[16];
  std::snprintf(text, sizeof text, "%.02d/%.02d/%.02d", record.Day, record.Month, record.Year + 2000);
  return text;
}

std::string IsoDateText(const udevice::ClockRecord& record) {
  char text[16];
  std::snprintf(text, sizeof text, "%.04d-%.02d-%.02d", record.Year + 2000, record.Month, record.Day);
  return text;
}

std::string ClockText(const udevice::ClockRecord& record) {
  const std::string text = IsoDateText(record) + " " + TimeText(record);
  const std::string amPm = AmPmText(record);
  return amPm.empty() ? text : text + " " + amPm;
}

// Monday is 1 and Sunday 7, as DayOfTheWeek counts; other values give an empty name, not null.
const char* WeekDayName(int weekDay) {
  static const char* const kNames[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
  return weekDay >= 1 && weekDay <= 7 ? kNames[weekDay - 1] : "";
}

double TemperatureCelsius(uint16_t word) { return word / 100.0; }

std::string TemperatureText(uint16_t word) {
  char text[16];
  std::snprintf(text, sizeof text, "%.02f", TemperatureCelsius(word));
  return text;
}

CounterSplit SplitCounter(uint32_t counter) {
  // Widened to 64 bits before multiplying, which could overflow 32. 1234567 microseconds split
  // into 1, 234 and 567.
  const uint64_t microseconds = uint64_t{counter} * kCounterStepNs / 1000;
  return {static_cast<uint32_t>(microseconds / 1000000), static_cast<uint32_t>(microseconds % 1000000 / 1000),
          static_cast<uint32_t>(microseconds % 1000)};
}

std::string BitsText(uint8_t value) {
  std::string bits;
  for (int bit = 7; bit >= 0; --bit) bits += (value >> bit) & 1 ? '1' : '0';
  return bits;
}

}  // namespace chipops
