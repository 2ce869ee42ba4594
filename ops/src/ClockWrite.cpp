/*
 * Sets the chip's clock from checked input and judges the read-back. The one image holds the sent
 * registers first, then what the chip returned.
 */
#include "ClockWrite.h"

#include <chrono>

namespace chipops {

ClockWriteResult WriteClock(ChipLink& link, const ClockInput& input) {
  ClockWriteResult result;
  result.written = ToRecord(input);
  udevice::RegisterImage image{};
  udevice::EncodeClock(image, result.written);

  const auto started = std::chrono::steady_clock::now();
  result.outcome = link.WriteRegisters(image, udevice::RegSeconds, udevice::RegYear);
  if (result.outcome.stage != WriteOutcome::Stage::kDone) return result;
  udevice::DecodeClock(image, result.readBack);
  // The clock runs on while we write and read: allow the seconds that passed.
  const auto elapsed = std::chrono::steady_clock::now() - started;
  // One second more, because a tick may fall within even a short span: 10 written and 11 read
  // after 0.3 s is right.
  const int64_t allowed = std::chrono::duration_cast<std::chrono::seconds>(elapsed).count() + 1;
  const udevice::ClockRecord& back = result.readBack;
  const int64_t ahead = IsValidClock(back) ? RecordSeconds(back) - RecordSeconds(result.written) : -1;
  result.matches = ahead >= 0 && ahead <= allowed && back.Hours12 == result.written.Hours12 &&
                   back.WeekDay == DayOfTheWeek(back.Year + 2000, back.Month, back.Day);
  return result;
}

}  // namespace chipops
