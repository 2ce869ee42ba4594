#include "OpenFailure.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "Backends.h"
#include "I2cBusPath.h"
#include "KernelPorts.h"
#include "SafeFile.h"
#include "wirelink_results.h"

namespace chipops {
namespace {

const char kTraceVariable[] = "WIRELINK_SIM_TRACE";
const char kStateVariable[] = "WIRELINK_SIM_STATE";
const char kDebugVariable[] = "WIRELINK_DEBUG";

std::string BaseText(uint16_t base) { return "0x" + PortText(base); }

// "a, b and c"
std::string Listed(const std::vector<std::string>& items) {
  std::string text;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) text += i + 1 == items.size() ? " and " : ", ";
    text += items[i];
  }
  return text;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Why a device file the back-end opens cannot be used, or empty. advice
// follows a refusal of access.
std::string DeviceProblem(const PathView& paths, const std::string& path, const std::string& missing,
                          const std::string& advice) {
  mode_t type = 0;
  if (const int error = paths.type(path, type)) {
    return error == ENOENT ? path + " does not exist: " + missing
                           : "cannot look at " + path + ": " + std::strerror(error);
  }
  if (const int error = paths.access(path, R_OK | W_OK)) {
    return error == EACCES || error == EPERM ? "no permission to use " + path + ": " + advice
                                             : "cannot use " + path + ": " + std::strerror(error);
  }
  return {};
}

// Why the bench cannot write a file at path, or empty. needsReading: the
// file, when present, is read first (the state); createsBeside: it is
// replaced by a new file made in its folder (the state), not written in
// place (the trace).
std::string FileProblem(const PathView& paths, const std::string& path, bool needsReading, bool createsBeside) {
  mode_t type = 0;
  const int error = paths.type(path, type);
  if (error != 0 && error != ENOENT) return std::strerror(error);
  const bool exists = error == 0;
  if (exists && type != S_IFREG) return "it is " + safefile::KindOf(type) + ", not a regular file";
  if (exists) {
    const int mode = W_OK | (needsReading ? R_OK : 0);
    if (const int denied = paths.access(path, mode)) return std::strerror(denied);
  }
  if (!exists || createsBeside) {
    const std::string folder = FolderOf(path);
    if (const int denied = paths.access(folder, W_OK | X_OK)) {
      return "cannot create a file in '" + folder + "': " + std::strerror(denied);
    }
  }
  return {};
}

std::string I2cBusProblem(const SystemView& system, const PathView& paths) {
  const std::string named = system.variable(discovery::kI2cBusVariable);
  if (named.empty()) {
    return std::string("no I2C bus given: the i2c-dev back-end needs ") + discovery::kI2cBusVariable +
           ", the bus number N (for /dev/i2c-N) or the device's path";
  }
  const std::string path = discovery::I2cBusPath(named);
  if (path.empty()) {
    return std::string(discovery::kI2cBusVariable) + "='" + named +
           "' names no I2C bus: give its number N (for /dev/i2c-N) or the device's path";
  }
  mode_t type = 0;
  if (paths.type(path, type) == 0 && type != S_IFCHR && type != S_IFLNK) {
    return path + " is no I2C bus device: it is " + safefile::KindOf(type) + ", not a character device";
  }
  return DeviceProblem(paths, path, "no such I2C bus, or i2c-dev is not loaded (modprobe i2c-dev)",
                       "add the user to group i2c and log in again");
}

std::string KernelPortProblem(const SystemView& system, const PathView& paths, uint16_t base) {
  const std::vector<PortInfo> ports = ListPorts(system);
  const PortInfo* port = nullptr;
  std::vector<std::string> present;
  for (const PortInfo& found : ports) {
    present.push_back(found.device.substr(found.device.rfind('/') + 1) + " at " + BaseText(found.base));
    if (found.base == base) port = &found;
  }
  if (port == nullptr) {
    return "no parallel port at " + BaseText(base) + ": " +
           (present.empty() ? std::string("the kernel lists none in ") + discovery::kParportProc
                            : "the kernel has " + Listed(present));
  }
  if (!port->holder.empty() && port->holder != "none") {
    return port->device + " (the port at " + BaseText(base) + ") is in use by " + port->holder;
  }
  return DeviceProblem(paths, port->device, "the ppdev module is not loaded (modprobe ppdev)",
                       "add the user to group lp and log in again");
}

std::string BenchProblem(const SystemView& system, const PathView& paths, uint16_t base) {
  std::string problem;
  const std::vector<PortInfo> ports = ListPorts(system, problem);
  if (!problem.empty()) return problem;
  std::vector<std::string> present;
  bool found = false;
  for (const PortInfo& port : ports) {
    present.push_back(BaseText(port.base));
    found = found || port.base == base;
  }
  if (!found) return "the simulated bench has no port at " + BaseText(base) + ": it has " + Listed(present);
  const std::string trace = system.variable(kTraceVariable);
  if (!trace.empty()) {
    const std::string why = FileProblem(paths, trace, false, false);
    if (!why.empty()) return "the trace file '" + trace + "' (" + kTraceVariable + ") cannot be written: " + why;
  }
  const std::string state = system.variable(kStateVariable);
  if (!state.empty()) {
    const std::string why = FileProblem(paths, state, true, true);
    if (!why.empty()) return "the state file '" + state + "' (" + kStateVariable + ") cannot be kept: " + why;
  }
  return {};
}

}  // namespace

PathView HostPaths() {
  PathView paths;
  paths.type = [](const std::string& path, mode_t& type) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return errno;
    type = status.st_mode & S_IFMT;
    return 0;
  };
  paths.access = [](const std::string& path, int mode) { return ::access(path.c_str(), mode) == 0 ? 0 : errno; };
  return paths;
}

std::string OpenFailureText(const SystemView& system, const PathView& paths, uint16_t base, int32_t result) {
  const std::string backendName = system.variable(discovery::kBackendVariable);
  const discovery::BackendInfo* backend = discovery::BackendInForce(backendName.c_str());
  std::string cause;
  if (backend == nullptr) {
    cause = "unknown back-end '" + backendName + "' in " + discovery::kBackendVariable + ": use " +
            discovery::BackendNames(false);
  } else {
    switch (backend->backend) {
      case discovery::Backend::kI2cDev:
        cause = I2cBusProblem(system, paths);
        break;
      case discovery::Backend::kPpdev:
        cause = KernelPortProblem(system, paths, base);
        break;
      case discovery::Backend::kDevPort:
        cause = DeviceProblem(paths, "/dev/port", "this kernel offers no raw port access",
                              "raw port access needs root (or the capability CAP_SYS_RAWIO)");
        break;
      case discovery::Backend::kSim:
        cause = BenchProblem(system, paths, base);
        break;
    }
  }
  if (!cause.empty()) return cause;
  std::string text = std::string(WirelinkResultText(result)) + " (code " + std::to_string(result) + ")";
  if (system.variable(kDebugVariable) != "1") text += std::string("; set ") + kDebugVariable + "=1 for details";
  return text;
}

std::string OpenFailureText(uint16_t base, int32_t result) {
  return OpenFailureText(HostSystem(), HostPaths(), base, result);
}

}  // namespace chipops
