// The port back-ends, one table for the library and every front end: the
// WIRELINK_BACKEND values the library accepts, the default, and which of them
// reach the bus through a parallel port. Header only, so that the program can
// name them without linking anything of the library.
#pragma once

#include <string>
#include <string_view>

namespace discovery {

// The variable that chooses the back-end; unset or empty means the default.
inline constexpr char kBackendVariable[] = "WIRELINK_BACKEND";

enum class Backend { kPpdev, kDevPort, kSim, kI2cDev };

struct BackendInfo {
  Backend backend;
  const char* name;   // the variable's value
  bool parallelPort;  // reaches the bus through a parallel port at a base (i2c-dev: a kernel I2C bus)
};

// In the order the front ends offer them; the first is the default.
inline constexpr BackendInfo kBackends[] = {
    {Backend::kPpdev, "ppdev", true},      // the kernel's parallel-port devices /dev/parportN
    {Backend::kDevPort, "devport", true},  // raw port I/O through /dev/port
    {Backend::kSim, "sim", true},          // the simulated bench, in the process
    {Backend::kI2cDev, "i2c-dev", false},  // the kernel's I2C bus /dev/i2c-N
};
inline constexpr const BackendInfo& kDefaultBackend = kBackends[0];

constexpr const char* BackendName(Backend backend) {
  for (const BackendInfo& info : kBackends) {
    if (info.backend == backend) return info.name;
  }
  return "";
}

// The back-end of that exact name; null for any other text, the empty one too.
inline const BackendInfo* FindBackend(std::string_view name) {
  for (const BackendInfo& info : kBackends) {
    if (name == info.name) return &info;
  }
  return nullptr;
}

// The back-end a value of WIRELINK_BACKEND chooses: the default when it is
// unset (null) or empty; null for an unknown name.
inline const BackendInfo* BackendInForce(const char* value) {
  return value == nullptr || *value == '\0' ? &kDefaultBackend : FindBackend(value);
}

// The names for a message, in the table's order: "ppdev, devport, sim or
// i2c-dev", or only those through a parallel port.
inline std::string BackendNames(bool parallelPortOnly, const char* lastSeparator = " or ") {
  std::string names;
  size_t left = 0;
  for (const BackendInfo& info : kBackends) left += !parallelPortOnly || info.parallelPort ? 1 : 0;
  for (const BackendInfo& info : kBackends) {
    if (parallelPortOnly && !info.parallelPort) continue;
    names += info.name;
    --left;
    if (left > 1) names += ", ";
    if (left == 1) names += lastSeparator;
  }
  return names;
}

// What the front ends say of a --backend that names none of them.
inline std::string BackendOptionProblem() { return "--backend must be " + BackendNames(false); }

}  // namespace discovery
