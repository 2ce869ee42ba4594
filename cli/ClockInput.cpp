/*
 * Turns the text of --set into clock fields, and a chip's civil time into the moment the system
 * clock should be set to. Parsing walks one position through the text and hands over its result
 * only when the whole text fits. SystemClockFromChip builds on FromCivilSeconds and adds the time
 * passed since the tick.
 */
#include "ClockInput.h"

#include <time.h>

namespace horalux {
namespace {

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
  // Each step starts where the last one stopped, and && ends the chain at the first mismatch.
  // "2024-5-1 7:05:00" fits; "24-05-01 07:05:00" fails at the four-digit year.
  const bool shaped = Digits(text, pos, 4, 4, parsed.year) && Literal(text, pos, '-') &&
                      Digits(text, pos, 1, 2, parsed.month) && Literal(text, pos, '-') &&
                      Digits(text, pos, 1, 2, parsed.day) && (Literal(text, pos, ' ') || Literal(text, pos, 'T')) &&
                      Digits(text, pos, 1, 2, parsed.hour) && Literal(text, pos, ':') &&
                      Digits(text, pos, 1, 2, parsed.minute) && Literal(text, pos, ':') &&
                      Digits(text, pos, 1, 2, parsed.second);
  if (!shaped) return false;
  const std::string rest = text.substr(pos);
  // Exactly one blank and capitals are accepted; anything else left over refuses the text.
  if (rest == " AM" || rest == " PM") {
    parsed.hours12 = true;
    parsed.pm = rest == " PM";
  } else if (!rest.empty()) {
    return false;
  }
  input = parsed;
  return true;
}

int64_t FromCivilSeconds(int64_t civilSeconds, bool utc) {
  if (utc) return civilSeconds;
  const time_t civil = static_cast<time_t>(civilSeconds);
  struct tm fields {};
  gmtime_r(&civil, &fields);  // the civil fields, read on a calendar without offsets
  fields.tm_isdst = -1;       // let the time zone's rules say whether summer time applies
  return static_cast<int64_t>(mktime(&fields));
}

int64_t SystemClockFromChip(const udevice::ClockRecord& chip, int64_t tickNs, int64_t nowNs, bool utc) {
  constexpr int64_t kNsPerSecond = 1000000000;
  // With a tick 0.2 s ago, a chip at 12:00:05 gives 12:00:05.2.
  return FromCivilSeconds(chipops::RecordSeconds(chip), utc) * kNsPerSecond + (nowNs - tickNs);
}

}  // namespace horalux
