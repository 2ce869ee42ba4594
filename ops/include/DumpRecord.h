// The record of a whole read of the chip (registers 0-69) as one JSON object:
// what `horalux dump --json` prints and the Python package's dump() returns,
// key for key.
#pragma once

#include <cstdint>
#include <string>

#include "uDevice.h"

namespace chipops {

// {"port":"378","sub":0,"address":"0xD0","registers":[...70 numbers...],
//  "time":"hh:mm:ss","hours12":false,"pm":false,"date":"yyyy-MM-dd",
//  "weekday":N,"control":N,"temperature":25.00,"counter":N,"counter_s":N,
//  "counter_ms":N,"counter_us":N,"attempts":N}, without a newline. portBase
// is shown in upper-case hexadecimal, as --port takes it; attempts is how
// many the read of the image needed (ChipLink::LastAttempts).
std::string DumpRecordJson(uint32_t portBase, int sub, const udevice::RegisterImage& image, int attempts);

// text as a JSON string, quoted, with quotes, backslashes and control
// characters escaped.
std::string JsonText(const std::string& text);

// The JSON object with "attempts":N added as its last key.
std::string WithAttempts(const std::string& object, int attempts);

// The clock's part of that record as an object of its own, what
// `horalux clock --json` prints: {"time":"hh:mm:ss","hours12":false,
// "pm":false,"date":"yyyy-MM-dd","weekday":N}, without a newline.
std::string ClockRecordJson(const udevice::ClockRecord& record);

}  // namespace chipops
