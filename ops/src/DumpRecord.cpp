/*
 * Turns a register image into one line of JSON. DumpRecordJson decodes the clock, counter and
 * temperature from the same image and appends piece after piece to one string, reusing a small
 * buffer for the formatted parts. ClockRecordJson yields a complete object, whose keys are spliced
 * into the larger one, and WithAttempts reopens the finished object to add a last key. The joins
 * work by character position, so each piece must keep its exact braces and commas.
 */
#include "DumpRecord.h"

#include <cstdio>

#include "ChipTexts.h"
#include "HoraluxHardware.h"

namespace chipops {

std::string ClockRecordJson(const udevice::ClockRecord& record) {
  char text[128];
  std::snprintf(text, sizeof text, "{\"time\":\"%s\",\"hours12\":%s,\"pm\":%s,\"date\":\"%s\",\"weekday\":%d}",
                TimeText(record).c_str(), record.Hours12 ? "true" : "false", record.PM ? "true" : "false",
                IsoDateText(record).c_str(), record.WeekDay);
  return text;
}

std::string JsonText(const std::string& text) {
  std::string json = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      json += '\\';
      // The cast matters where char is signed: a byte from 0x80 up would otherwise be negative and
      // be escaped as a control character.
      json += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
      json += escaped;
    } else {
      json += c;
    }
  }
  return json + "\"";
}

// Replaces the closing brace, so {"a":1} with 3 attempts becomes {"a":1,"attempts":3}. The object
// must end in its brace, with nothing after it, and hold at least one key, or the added comma
// would be invalid JSON.
std::string WithAttempts(const std::string& object, int attempts) {
  return object.substr(0, object.size() - 1) + ",\"attempts\":" + std::to_string(attempts) + "}";
}

std::string DumpRecordJson(uint32_t portBase, int sub, const udevice::RegisterImage& image, int attempts) {
  udevice::ClockRecord record{};
  udevice::DecodeClock(image, record);
  const uint32_t counter = udevice::DecodeCounter(image);
  const CounterSplit split = SplitCounter(counter);

  char part[256];
  std::snprintf(part, sizeof part, "{\"port\":\"%X\",\"sub\":%d,\"address\":\"0x%02X\",\"registers\":[",
                static_cast<unsigned>(portBase), sub, HoraluxBusAddress(static_cast<uint32_t>(sub)));
  std::string json = part;
  for (int reg = 0; reg < udevice::RegisterCount; ++reg) {
    std::snprintf(part, sizeof part, "%s%u", reg == 0 ? "" : ",", image[static_cast<size_t>(reg)]);
    json += part;
  }
  const std::string clock = ClockRecordJson(record);
  json += "]," + clock.substr(1, clock.size() - 2);  // the clock's keys, without their braces
  std::snprintf(part, sizeof part, ",\"control\":%u,", image[udevice::LastClockReg]);
  json += part;
  std::snprintf(part, sizeof part,
                "\"temperature\":%s,\"counter\":%u,\"counter_s\":%u,\"counter_ms\":%u,\"counter_us\":%u}",
                TemperatureText(udevice::DecodeTemperature(image)).c_str(), counter, split.seconds, split.milliseconds,
                split.microseconds);
  json += part;
  return WithAttempts(json, attempts);
}

}  // namespace chipops
