// The simulated bench's state file (its battery), as read at start-up.
//
// Checked: a text that is accepted holds values in their ranges, and writing
// those values out and reading them back gives the same values.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "sim/StateFile.h"

namespace {

bool Same(const sim::StoredState& a, const sim::StoredState& b) {
  return a.clockOffsetNs == b.clockOffsetNs && a.hours12 == b.hours12 && a.secondsFlag == b.secondsFlag &&
         a.weekdayShift == b.weekdayShift && a.control == b.control && a.ram == b.ram && a.counter == b.counter &&
         a.clockRegisters == b.clockRegisters && a.eeproms == b.eeproms;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  sim::StoredState state;
  if (!sim::ParseState(text, state)) return 0;
  if (state.weekdayShift < 0 || state.weekdayShift > 6) std::abort();
  for (const auto& eeprom : state.eeproms) {
    if (eeprom.first < sim::kLowestDeviceAddress || eeprom.first > sim::kHighestDeviceAddress) std::abort();
  }
  sim::StoredState again;
  if (!sim::ParseState(sim::FormatState(state), again) || !Same(state, again)) std::abort();
  return 0;
}
