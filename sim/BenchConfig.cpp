#include "sim/BenchConfig.h"

#include <cstdlib>

#include "sim/Crystal.h"

namespace sim {
namespace {

std::string Lookup(const EnvironmentLookup& lookup, const char* name) {
  const char* value = lookup(name);
  return value != nullptr ? value : "";
}

bool ParseSubAddress(const std::string& text, uint8_t& subAddress, std::string& error) {
  if (text.size() != 1 || text[0] < '0' || text[0] > '7') {
    error = "WIRELINK_SIM_SUBADDRESS: '" + text + "' is not a sub-address (0-7)";
    return false;
  }
  subAddress = static_cast<uint8_t>(text[0] - '0');
  return true;
}

// The bench reads its own hexadecimal on purpose: as the oracle it shares no parser with the front ends.
bool ParsePort(const std::string& text, uint16_t& port, std::string& error) {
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
    value = value * 16 + static_cast<uint32_t>(digit < 0 ? 0 : digit);
  }
  bool overlaps = false;
  for (const uint16_t base : kPortBases) {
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
  BenchConfig parsed = config;
  parsed.subAddress = 0;
  parsed.chipPort = 0x378;

  const std::string subAddress = Lookup(lookup, "WIRELINK_SIM_SUBADDRESS");
  if (!subAddress.empty() && !ParseSubAddress(subAddress, parsed.subAddress, error)) {
    return false;
  }
  const std::string port = Lookup(lookup, "WIRELINK_SIM_PORT");
  if (!port.empty() && !ParsePort(port, parsed.chipPort, error)) {
    return false;
  }
  std::string faultError;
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

bool ReadBenchConfig(BenchConfig& config, std::string& error) {
  return ParseBenchConfig([](const char* name) { return std::getenv(name); }, config, error);
}

}  // namespace sim
