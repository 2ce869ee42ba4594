/*
 * Turns the WIRELINK_SIM_* settings, fetched by name through a lookup function, into a
 * BenchConfig. ParseBenchConfig works on a copy, passes the texts to their parsers one after
 * another and stops at the first failure; the caller's config is assigned at the very end, so a
 * failed call leaves it as it was. The parsers keep the same rule for their own results and on
 * failure fill error with a text that quotes the bad value. ReadBenchConfig runs this path over
 * the process environment.
 */
#include "sim/BenchConfig.h"

#include <cstdlib>
#include <vector>

#include "sim/Crystal.h"

namespace sim {
namespace {

// An unset variable and one set to nothing both come back as "", which the callers take as "use
// the default". The test is needed because a std::string must not be built from a null pointer.
std::string Lookup(const EnvironmentLookup& lookup, const char* name) {
  const char* value = lookup(name);
  return value != nullptr ? value : "";
}

// Splits at commas; an empty text is one empty item.
std::vector<std::string> Items(const std::string& text) {
  std::vector<std::string> items;
  size_t begin = 0;
  for (size_t comma = text.find(','); comma != std::string::npos; comma = text.find(',', begin)) {
    items.push_back(text.substr(begin, comma - begin));
    begin = comma + 1;
  }
  // The text after the last comma. For "a," begin equals the size, where substr is still valid and
  // gives an empty item, so a trailing comma is seen by the callers and can be refused.
  items.push_back(text.substr(begin));
  return items;
}

// One sub-address, or a comma-separated list of them: the first chip's, then
// the others'.
bool ParseSubAddresses(const std::string& text, uint8_t& first, std::vector<uint8_t>& more, std::string& error) {
  const std::vector<std::string> items = Items(text);
  const std::string where = "WIRELINK_SIM_SUBADDRESS: '" + text + "'";
  // Counted before the items are looked at, so a list that is too long gets this message even if
  // an item is malformed too.
  if (items.size() > kMaxChips) {
    error = where + " seats more than " + std::to_string(kMaxChips) + " chips";
    return false;
  }
  std::vector<uint8_t> parsed;
  for (const std::string& item : items) {
    if (item.size() != 1 || item[0] < '0' || item[0] > '7') {
      // With one item the quoted text already is the item. In a list the culprit is named as well:
      // "1,9" gives '1,9': '9' is not a sub-address.
      error = where + (items.size() == 1 ? "" : ": '" + item + "'") + " is not a sub-address (0-7)";
      return false;
    }
    parsed.push_back(static_cast<uint8_t>(item[0] - '0'));
  }
  // Items returns at least one item, so front() exists. "2,5,7" gives first = 2 and more = {5, 7}.
  first = parsed.front();
  more.assign(parsed.begin() + 1, parsed.end());
  return true;
}

// One entry of WIRELINK_SIM_DEVICES: kind@0xNN.
bool ParseDevice(const std::string& item, DeviceSetting& device, std::string& why) {
  const size_t at = item.find('@');
  // Tested before the missing '@', since an empty entry lacks that too and would get the less
  // fitting message.
  if (item.empty()) {
    why = "an empty entry";
    return false;
  }
  if (at == std::string::npos) {
    why = "'" + item + "' is not a device (kind@address, as eeprom@0x50)";
    return false;
  }
  const std::string kind = item.substr(0, at);
  const std::string address = item.substr(at + 1);
  if (kind != "eeprom") {
    why = "'" + item + "' is of an unknown kind '" + kind + "' (known: eeprom)";
    return false;
  }
  // The prefix is required, with one or two digits after it: "0x" alone is too short, and more
  // than four characters cannot be a 7-bit address. "0x50" gives 5 * 16 + 0 = 80.
  const bool prefixed = address.size() > 2 && address[0] == '0' && (address[1] == 'x' || address[1] == 'X');
  bool hex = prefixed && address.size() <= 4;
  unsigned value = 0;
  for (size_t i = 2; hex && i < address.size(); ++i) {
    const char c = address[i];
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    hex = digit >= 0;
    // A bad character adds a wrapped -1 here, but it has also cleared hex, which ends the loop and
    // refuses the entry before value is used.
    value = value * 16 + static_cast<unsigned>(digit);
  }
  if (!hex) {
    why = "'" + item + "' has no 7-bit address in hex with 0x (as eeprom@0x50)";
    return false;
  }
  if (value < kLowestDeviceAddress || value > kHighestDeviceAddress) {
    why = "'" + item + "' is at a reserved address (a device's is 0x08-0x77)";
    return false;
  }
  device.kind = DeviceSetting::Kind::kEeprom;
  device.address = static_cast<uint8_t>(value);
  return true;
}

// The text in why doubles as the failure flag: an entry that fails to parse and a repeated address
// both leave it non-empty, and devices is then not touched.
bool ParseDevices(const std::string& text, std::vector<DeviceSetting>& devices, std::string& error) {
  std::vector<DeviceSetting> parsed;
  std::string why;
  for (const std::string& item : Items(text)) {
    DeviceSetting device;
    if (!ParseDevice(item, device, why)) break;
    for (const DeviceSetting& before : parsed) {
      if (before.address == device.address) {
        // Its bytes are kept under its address: two could not be told apart.
        why = "'" + item + "' is listed twice: each EEPROM needs an address of its own";
      }
    }
    // The duplicate search cannot leave the outer loop itself, so its finding is picked up here
    // before the entry is added.
    if (!why.empty()) break;
    parsed.push_back(device);
  }
  if (!why.empty()) {
    error = "WIRELINK_SIM_DEVICES: '" + text + "': " + why;
    return false;
  }
  devices = parsed;
  return true;
}

// The bench reads its own hexadecimal on purpose: as the oracle it shares no parser with the front ends.
bool ParsePort(const std::string& text, uint16_t& port, std::string& error) {
  // Unlike in a device address, the prefix is optional: "378" and "0x378" are the same port.
  const bool prefixed = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const std::string digits = prefixed ? text.substr(2) : text;
  uint32_t value = 0;
  bool hex = !digits.empty() && digits.size() <= 4;
  for (const char c : digits) {
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    hex = hex && digit >= 0;
    // A bad character counts as 0 to keep the sum defined. A long text may wrap value, which does
    // no harm because hex is already false by its length.
    value = value * 16 + static_cast<uint32_t>(digit < 0 ? 0 : digit);
  }
  bool overlaps = false;
  for (const uint16_t base : kPortBases) {
    // A port takes three addresses, base to base + 2, so two ports collide when their bases are at
    // most 2 apart. Around 378 this refuses 376, 377, 379 and 37A, while 378 itself is allowed.
    overlaps = overlaps || (value != base && value + 2 >= base && value <= base + 2u);
  }
  if (!hex || value < kLowestPortBase || value > kHighestPortBase || overlaps) {
    error = "WIRELINK_SIM_PORT: '" + text +
            "' is not a port base the bench can have (hex 100 to FFFD; 378, 278 and 3BC are its own ports, "
            "and no other port may overlap them)";
    return false;
  }
  port = static_cast<uint16_t>(value);
  return true;
}

// Compares with the exact decimal spelling of each step, so "010" or "+10" is refused although its
// number would fit.
bool ParseTraceStep(const std::string& text, int64_t& stepNs, std::string& error) {
  for (const int64_t step : kTraceStepsNs) {
    if (text == std::to_string(step)) {
      stepNs = step;
      return true;
    }
  }
  error = "WIRELINK_SIM_TRACE_STEP_NS: '" + text + "' is not a trace time step (1, 10, 100 or 1000 ns)";
  return false;
}

}  // namespace

bool ParseBenchConfig(const EnvironmentLookup& lookup, BenchConfig& config, std::string& error) {
  // The copy keeps fields that no variable sets. The ones the environment governs are reset, so an
  // unset variable means its default and not what the caller's config held before.
  BenchConfig parsed = config;
  parsed.subAddress = 0;
  parsed.moreSubAddresses.clear();
  parsed.devices.clear();
  parsed.chipPort = 0x378;

  const std::string subAddress = Lookup(lookup, "WIRELINK_SIM_SUBADDRESS");
  if (!subAddress.empty() && !ParseSubAddresses(subAddress, parsed.subAddress, parsed.moreSubAddresses, error)) {
    return false;
  }
  const std::string devices = Lookup(lookup, "WIRELINK_SIM_DEVICES");
  if (!devices.empty() && !ParseDevices(devices, parsed.devices, error)) {
    return false;
  }
  const std::string port = Lookup(lookup, "WIRELINK_SIM_PORT");
  if (!port.empty() && !ParsePort(port, parsed.chipPort, error)) {
    return false;
  }
  std::string faultError;
  // Called for an empty text too, which sets the faults to none. Its messages do not name the
  // variable, so the name is put in front here; ParsePpm below names its own.
  if (!ParseFaults(Lookup(lookup, "WIRELINK_SIM_FAULT"), parsed.faults, faultError)) {
    error = "WIRELINK_SIM_FAULT: " + faultError;
    return false;
  }
  parsed.tracePath = Lookup(lookup, "WIRELINK_SIM_TRACE");
  const std::string traceStep = Lookup(lookup, "WIRELINK_SIM_TRACE_STEP_NS");
  parsed.traceStepNs = kDefaultTraceStepNs;
  if (!traceStep.empty() && !ParseTraceStep(traceStep, parsed.traceStepNs, error)) {
    return false;
  }
  parsed.statePath = Lookup(lookup, "WIRELINK_SIM_STATE");
  const std::string ppm = Lookup(lookup, "WIRELINK_SIM_PPM");
  parsed.ppm = 0;
  if (!ppm.empty() && !ParsePpm(ppm, parsed.ppm, error)) {
    return false;
  }
  config = parsed;
  return true;
}

// The pointer from getenv may be overwritten by a later call; Lookup copies the text into a string
// before the next variable is asked for.
bool ReadBenchConfig(BenchConfig& config, std::string& error) {
  return ParseBenchConfig([](const char* name) { return std::getenv(name); }, config, error);
}

}  // namespace sim
