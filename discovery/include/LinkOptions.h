// SPDX-License-Identifier: MIT
// What a connection is opened on, as the library's WirelinkOptions says it,
// with texts that this value owns; and the one reading of the WIRELINK_*
// variables into it. The library's Initialize reads them at every call
// through EnvironmentOptions, and the front ends take the same reading as
// the defaults of what their user did not choose. Nothing is cached and
// nobody sets the variables. Header only, so that the program can use it
// without linking anything of the library.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>

#include "Backends.h"
#include "HoraluxHardware.h"
#include "I2cBusPath.h"
#include "wirelink.h"

namespace discovery {

// The bench's settings: each WirelinkOptions field and the variable of the
// same meaning.
struct SimSetting {
  const char* variable;
  const char* WirelinkOptions::*field;
};
inline constexpr SimSetting kSimSettings[] = {
    {"WIRELINK_SIM_SUBADDRESS", &WirelinkOptions::simSubAddress},
    {"WIRELINK_SIM_PORT", &WirelinkOptions::simPort},
    {"WIRELINK_SIM_FAULT", &WirelinkOptions::simFault},
    {"WIRELINK_SIM_PPM", &WirelinkOptions::simPpm},
    {"WIRELINK_SIM_STATE", &WirelinkOptions::simState},
    {"WIRELINK_SIM_TRACE", &WirelinkOptions::simTrace},
    {"WIRELINK_SIM_TRACE_STEP_NS", &WirelinkOptions::simTraceStepNs},
    {"WIRELINK_SIM_DEVICES", &WirelinkOptions::simDevices},
};

struct LinkOptions {
  std::string backend;  // empty: the default back-end
  uint32_t portBase = HORALUX_PORT_BASE_DEFAULT;
  std::string i2cBus;
  std::map<std::string, std::string> sim;  // by variable name; only those given

  // The library's view of these options, valid while this value lives unchanged.
  WirelinkOptions View() const {
    WirelinkOptions options{};
    options.size = sizeof options;
    options.backend = backend.empty() ? nullptr : backend.c_str();
    options.portBase = portBase;
    options.i2cBus = i2cBus.empty() ? nullptr : i2cBus.c_str();
    for (const SimSetting& setting : kSimSettings) {
      const auto found = sim.find(setting.variable);
      options.*setting.field = found == sim.end() ? nullptr : found->second.c_str();
    }
    return options;
  }

  // The same texts, copied from the library's view (null and "" are not given).
  static LinkOptions From(const WirelinkOptions& options) {
    const auto text = [](const char* value) { return value != nullptr ? std::string(value) : std::string(); };
    LinkOptions link;
    link.backend = text(options.backend);
    link.portBase = options.portBase;
    link.i2cBus = text(options.i2cBus);
    for (const SimSetting& setting : kSimSettings) {
      const std::string value = text(options.*setting.field);
      if (!value.empty()) link.sim[setting.variable] = value;
    }
    return link;
  }

  // The back-end in force: the one named, or i2c-dev when only a bus is
  // given, or the default; null for a name the library does not know.
  const BackendInfo* ChosenBackend() const {
    if (backend.empty() && !i2cBus.empty()) return FindBackend(BackendName(Backend::kI2cDev));
    return discovery::BackendInForce(backend.c_str());
  }
};

using VariableLookup = std::function<const char*(const char* name)>;

inline const char* ProcessVariable(const char* name) { return std::getenv(name); }

// Every WIRELINK_* variable that is set and not empty, as options, whatever
// the back-end: what a front end takes its defaults from.
inline LinkOptions VariablesAsOptions(const VariableLookup& lookup = ProcessVariable) {
  const auto text = [&lookup](const char* name) {
    const char* value = lookup(name);
    return value != nullptr ? std::string(value) : std::string();
  };
  LinkOptions options;
  options.backend = text(kBackendVariable);
  options.i2cBus = text(kI2cBusVariable);
  for (const SimSetting& setting : kSimSettings) {
    const std::string value = text(setting.variable);
    if (!value.empty()) options.sim[setting.variable] = value;
  }
  return options;
}

// What the user chose, completed from the defaults: the back-end, and what
// that back-end takes (the bus for i2c-dev, the bench's settings for sim)
// where the user gave none. Settings of the defaults that do not belong to
// the back-end in force are left out, so an environment set for the bench
// does not stop a hardware back-end from opening.
inline LinkOptions WithDefaults(LinkOptions chosen, const LinkOptions& defaults) {
  if (chosen.backend.empty() && chosen.i2cBus.empty()) chosen.backend = defaults.backend;
  const BackendInfo* backend = chosen.ChosenBackend();
  if (backend != nullptr && backend->backend == Backend::kI2cDev && chosen.i2cBus.empty()) {
    chosen.i2cBus = defaults.i2cBus;
  }
  if (backend != nullptr && backend->backend == Backend::kSim) {
    for (const auto& setting : defaults.sim) chosen.sim.insert(setting);  // what the user gave stays
  }
  return chosen;
}

// What Initialize(base) opens: the variables as they are now.
inline LinkOptions EnvironmentOptions(uint32_t base, const VariableLookup& lookup = ProcessVariable) {
  LinkOptions none;
  none.portBase = base;
  return WithDefaults(none, VariablesAsOptions(lookup));
}

// Why options cannot be opened as they stand, or empty: an unknown back-end,
// a bus with a back-end of a parallel port (or a port the user chose with a
// bus: portChosen), a bench setting with a back-end of hardware. The same
// words in the library's failure and in every front end's usage error.
inline std::string OptionsProblem(const LinkOptions& options, bool portChosen = false) {
  const BackendInfo* backend = options.ChosenBackend();
  if (backend == nullptr) return "unknown back-end '" + options.backend + "': use " + BackendNames(false);
  if (!options.i2cBus.empty() && backend->parallelPort) {
    return std::string("an I2C bus cannot be used with the ") + backend->name +
           " back-end, which reaches a parallel port";
  }
  if (!backend->parallelPort && portChosen) {
    return "a port base cannot be used with an I2C bus: the i2c-dev back-end reaches no parallel port";
  }
  if (!options.sim.empty() && backend->backend != Backend::kSim) {
    return options.sim.begin()->first + " is a setting of the simulated bench, not of the " +
           std::string(backend->name) + " back-end";
  }
  return {};
}

}  // namespace discovery
