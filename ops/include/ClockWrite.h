// Writing the chip's clock as Write time and Write date do: the time
// (registers 0-2), then the date (3-6), one register per transaction, then
// the registers read back and checked against what was written.
#pragma once

#include "ChipLink.h"
#include "ClockRules.h"
#include "uDevice.h"

namespace chipops {

struct ClockWriteResult {
  WriteOutcome outcome;            // the write and its read-back
  udevice::ClockRecord written{};  // the record sent (ToRecord of the input)
  udevice::ClockRecord readBack{};
  // With outcome kDone: the chip reads back a valid time no earlier than the
  // one written and no later than the seconds the write took (plus one), in
  // the same 12/24-hour mode, with the day of the week of its date.
  bool matches = false;
};

// input must have passed ValidateTime and ValidateDate.
ClockWriteResult WriteClock(ChipLink& link, const ClockInput& input);

}  // namespace chipops
