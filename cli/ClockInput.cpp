#include "ClockInput.h"

namespace horalux {
namespace {

bool InRange(int value, int low, int high) { return value >= low && value <= high; }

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
