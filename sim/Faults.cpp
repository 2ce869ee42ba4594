/*
 * Reads a comma-separated list of faults, plain names or name=number, into a FaultSet. ParseFaults
 * splits the text, picks the field by the item's name and has ParseNumber fill the numeric ones.
 * It collects into a local set that is handed over at the end, so an error leaves the caller's
 * faults unchanged; an empty text means no faults.
 */
#include "sim/Faults.h"

#include <vector>

namespace sim {
namespace {

std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// Decimal digits only, within 1..kMaxFaultNumber.
bool ParseNumber(std::string_view item, std::string_view digits, uint32_t& value, std::string& error) {
  if (digits.empty()) {
    error = Quoted(item) + " needs a number after '='";
    return false;
  }
  uint64_t number = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') {
      error = Quoted(item) + ": " + Quoted(digits) + " is not a decimal number";
      return false;
    }
    number = number * 10 + static_cast<uint64_t>(c - '0');
    // Stopping at the limit keeps number from overflowing, however many digits follow. What comes
    // after is not examined, so such an item is reported as out of range even if it ends in a
    // letter.
    if (number > kMaxFaultNumber) {
      break;
    }
  }
  // Zero is refused, which leaves 0 in a field free to mean that the fault is off.
  if (number < 1 || number > kMaxFaultNumber) {
    error = Quoted(item) + " is out of range (1-" + std::to_string(kMaxFaultNumber) + ")";
    return false;
  }
  value = static_cast<uint32_t>(number);
  return true;
}

// Gives one item more than there are commas, empty ones included. The views point into text and
// are valid as long as it is.
std::vector<std::string_view> SplitItems(std::string_view text) {
  std::vector<std::string_view> items;
  size_t begin = 0;
  while (true) {
    const size_t comma = text.find(',', begin);
    items.push_back(text.substr(begin, comma == std::string_view::npos ? std::string_view::npos : comma - begin));
    if (comma == std::string_view::npos) {
      return items;
    }
    begin = comma + 1;
  }
}

}  // namespace

bool ParseFaults(std::string_view text, FaultSet& faults, std::string& error) {
  FaultSet parsed;
  if (text.empty()) {
    faults = parsed;
    return true;
  }
  std::vector<std::string> seen;
  for (const std::string_view item : SplitItems(text)) {
    if (item.empty()) {
      error = "empty item in " + Quoted(text);
      return false;
    }
    const size_t equals = item.find('=');
    // Without '=' equals is npos, and substr then takes the whole item.
    const std::string name(item.substr(0, equals));
    const bool hasNumber = equals != std::string_view::npos;
    const std::string_view digits = hasNumber ? item.substr(equals + 1) : std::string_view();

    // Compares names, not items, so "flaky=2,flaky=3" is refused as well.
    for (const std::string& earlier : seen) {
      if (earlier == name) {
        error = Quoted(name) + " is given more than once";
        return false;
      }
    }
    seen.push_back(name);

    bool* flag = name == "absent"             ? &parsed.absent
                 : name == "nack-addr"        ? &parsed.nackAddress
                 : name == "stuck-sda"        ? &parsed.stuckSda
                 : name == "interrupted-read" ? &parsed.interruptedRead
                                              : nullptr;
    if (flag != nullptr) {
      if (hasNumber) {
        error = Quoted(item) + ": " + Quoted(name) + " takes no number";
        return false;
      }
      *flag = true;
    } else if (name == "nack-data" || name == "flaky" || name == "port-flaky") {
      // Catches "flaky"; "flaky=" has its '=' and is refused by ParseNumber for the missing
      // digits.
      if (!hasNumber) {
        error = Quoted(item) + " needs a number: " + name + (name == "nack-data" ? "=N" : "=K");
        return false;
      }
      // A reference into parsed, so ParseNumber stores straight into the chosen field.
      uint32_t& number = name == "flaky"        ? parsed.flakyEvery
                         : name == "port-flaky" ? parsed.portFlakyEvery
                                                : parsed.nackDataByte;
      if (!ParseNumber(item, digits, number, error)) {
        return false;
      }
    } else {
      error = "unknown fault " + Quoted(item) +
              " (known: absent, nack-addr, nack-data=N, stuck-sda, interrupted-read, flaky=K, port-flaky=K)";
      return false;
    }
  }
  // Checked after the loop so that the order does not matter: "absent,flaky=2" and
  // "flaky=2,absent" both fail.
  if (parsed.absent && seen.size() > 1) {
    error = "'absent' leaves no chip for the other faults in " + Quoted(text);
    return false;
  }
  faults = parsed;
  return true;
}

}  // namespace sim
