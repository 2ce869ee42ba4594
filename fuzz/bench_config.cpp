// The simulated bench's settings: the WIRELINK_SIM_* variables and the fault
// list. The input is split at NUL bytes into the values of the variables, in
// the order below; a missing value is an unset variable.
//
// Checked: an accepted configuration holds values in their ranges; a refused
// one says why and leaves the configuration as it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sim/BenchConfig.h"

namespace {

const char* const kVariables[] = {"WIRELINK_SIM_SUBADDRESS", "WIRELINK_SIM_PORT",  "WIRELINK_SIM_FAULT",
                                  "WIRELINK_SIM_TRACE",      "WIRELINK_SIM_STATE", "WIRELINK_SIM_TRACE_STEP_NS",
                                  "WIRELINK_SIM_DEVICES"};

bool StepKnown(int64_t stepNs) {
  for (const int64_t step : sim::kTraceStepsNs) {
    if (stepNs == step) return true;
  }
  return false;
}

bool FaultsInRange(const sim::FaultSet& faults) {
  if (faults.nackDataByte > sim::kMaxFaultNumber || faults.flakyEvery > sim::kMaxFaultNumber) return false;
  return !faults.absent ||
         (!faults.nackAddress && faults.nackDataByte == 0 && !faults.stuckSda && faults.flakyEvery == 0);
}

// At most kMaxChips chips, each at a sub-address; devices at addresses of
// their own outside the reserved groups.
bool DevicesInRange(const sim::BenchConfig& config) {
  if (config.moreSubAddresses.size() + 1 > sim::kMaxChips) return false;
  for (const uint8_t sub : config.moreSubAddresses) {
    if (sub > 7) return false;
  }
  for (size_t i = 0; i < config.devices.size(); ++i) {
    const uint8_t address = config.devices[i].address;
    if (address < sim::kLowestDeviceAddress || address > sim::kHighestDeviceAddress) return false;
    for (size_t j = 0; j < i; ++j) {
      if (config.devices[j].address == address) return false;
    }
  }
  return true;
}

// A legacy port, or a base of its own whose registers fit and overlap none.
bool PortKnown(uint16_t port) {
  for (uint16_t base : sim::kPortBases) {
    if (port == base) return true;
    if (port + 2 >= base && port <= base + 2) return false;
  }
  return port >= sim::kLowestPortBase && port <= sim::kHighestPortBase;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> values;
  const char* text = reinterpret_cast<const char*>(data);
  for (size_t begin = 0; begin <= size && values.size() < std::size(kVariables);) {
    const void* nul = std::memchr(text + begin, 0, size - begin);
    const size_t end = nul != nullptr ? static_cast<size_t>(static_cast<const char*>(nul) - text) : size;
    values.emplace_back(text + begin, end - begin);
    begin = end + 1;
  }
  const auto lookup = [&values](const char* name) -> const char* {
    for (size_t i = 0; i < values.size(); ++i) {
      if (std::strcmp(name, kVariables[i]) == 0) return values[i].c_str();
    }
    return nullptr;
  };

  sim::BenchConfig config;
  config.subAddress = 5;  // a mark: a refusal must leave it
  std::string error;
  if (!sim::ParseBenchConfig(lookup, config, error)) {
    if (error.empty() || config.subAddress != 5) std::abort();
  } else if (config.subAddress > 7 || !PortKnown(config.chipPort) || !FaultsInRange(config.faults) ||
             !StepKnown(config.traceStepNs) || !DevicesInRange(config)) {
    std::abort();
  }

  // The fault list alone, as its own parser sees it.
  if (!values.empty()) {
    sim::FaultSet faults;
    faults.stuckSda = true;  // a mark, as above
    std::string faultError;
    if (!sim::ParseFaults(values[0], faults, faultError)) {
      if (faultError.empty() || !faults.stuckSda) std::abort();
    } else if (!FaultsInRange(faults)) {
      std::abort();
    }
  }
  return 0;
}
