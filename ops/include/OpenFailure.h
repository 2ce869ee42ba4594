// Why the bus did not open. Initialize gives one code for every such failure
// (and names the cause only in its WIRELINK_DEBUG log), so after a failed
// Initialize the front ends look for the cause themselves, with the same
// discovery the library opens through: the back-end WIRELINK_BACKEND names,
// the kernel's parallel ports, the I2C bus device, and the simulated bench's
// ports, trace file and state file. Nothing is opened, created or changed:
// the checks only read the kernel's lists and look at paths (lstat, access).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>

#include "PortList.h"

namespace chipops {

// How the diagnosis looks at a path, as lstat and access do: each returns 0,
// or the errno of the failure.
struct PathView {
  // The file type bits of lstat's st_mode (S_IFREG, S_IFCHR, ...).
  std::function<int(const std::string& path, mode_t& type)> type;
  // access(path, mode) with R_OK, W_OK, X_OK.
  std::function<int(const std::string& path, int mode)> access;
};

// The real file system.
PathView HostPaths();

// One sentence that says why Initialize(base) returned result, without the
// leading "cannot open the bus on ...": the first cause found of
// - a WIRELINK_BACKEND the library does not know (with the four names);
// - i2c-dev without a usable WIRELINK_I2C_BUS, or its device missing, no
//   I2C device or not permitted;
// - no parallel port at base (with the ports the back-end has), the kernel's
//   port held by another driver, or its device missing or not permitted;
// - the simulated bench's WIRELINK_SIM_PORT, trace file (WIRELINK_SIM_TRACE)
//   or state file (WIRELINK_SIM_STATE) that cannot be used, and why;
// otherwise what the result means, with its code, and the advice to set
// WIRELINK_DEBUG=1 unless it is set already.
std::string OpenFailureText(const SystemView& system, const PathView& paths, uint16_t base, int32_t result);

// The same on the real environment and file system.
std::string OpenFailureText(uint16_t base, int32_t result);

}  // namespace chipops
