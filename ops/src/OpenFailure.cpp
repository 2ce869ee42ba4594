// SPDX-License-Identifier: MIT
#include "OpenFailure.h"

#include <vector>

#include "Backends.h"
#include "ChipLink.h"
#include "wirelink_results.h"

namespace chipops {
namespace {

std::string BaseText(uint16_t base) { return "0x" + PortText(base); }

// "a, b and c"
std::string Listed(const std::vector<std::string>& items) {
  std::string text;
  for (size_t i = 0; i < items.size(); ++i) {
    // The separator goes before each item but the first, and the last one gets the word: two items
    // give "a and b", and an empty list gives an empty text.
    if (i > 0) text += i + 1 == items.size() ? " and " : ", ";
    text += items[i];
  }
  return text;
}

// Which ports there are, for a port that is not there.
std::string PortsHint(const SystemView& system, const discovery::BackendInfo& backend) {
  std::vector<std::string> present;
  for (const PortInfo& port : ListPorts(system)) {
    const bool kernel = backend.backend == discovery::Backend::kPpdev;
    // A kernel port is named by the last part of its device path, so /dev/parport0 at base 378
    // reads "parport0 at 0x378". Without a slash, rfind returns npos, which plus one is 0, and the
    // whole name is kept.
    present.push_back(kernel ? port.device.substr(port.device.rfind('/') + 1) + " at " + BaseText(port.base)
                             : BaseText(port.base));
  }
  switch (backend.backend) {
    case discovery::Backend::kPpdev:
      return present.empty() ? std::string("the kernel lists no parallel port") : "the kernel has " + Listed(present);
    case discovery::Backend::kSim:
      return "it has " + Listed(present);
    default:
      // An empty text means no hint; OpenFailureText then leaves out the parentheses.
      return {};
  }
}

// Picks advice by cause first and then by backend, since the remedy for a missing permission
// differs between I2C, raw port access and the remaining backends. Other causes get an empty hint.
std::string Hint(const SystemView& system, const discovery::BackendInfo& backend, WirelinkCause cause) {
  const bool i2c = backend.backend == discovery::Backend::kI2cDev;
  switch (cause) {
    case WIRELINK_CAUSE_NO_SUCH_PORT:
      return i2c ? "horalux buses lists the buses; is i2c-dev loaded (modprobe i2c-dev)?" : PortsHint(system, backend);
    case WIRELINK_CAUSE_NO_PERMISSION:
      if (i2c) return "add the user to group i2c and log in again";
      if (backend.backend == discovery::Backend::kDevPort) {
        return "raw port access needs root (or the capability CAP_SYS_RAWIO)";
      }
      return "add the user to group lp and log in again";
    default:
      return {};
  }
}

}  // namespace

// Builds the failure sentence and adds a hint in parentheses when there is one. The hint is looked
// up through ChosenSystem, so the ports it lists belong to the backend and settings in options,
// not to those in the caller's environment.
std::string OpenFailureText(const SystemView& system, const discovery::LinkOptions& options,
                            const WirelinkFailure& failure) {
  const WirelinkCause cause = static_cast<WirelinkCause>(failure.cause);
  const std::string text = FailureSentence(failure);
  const discovery::BackendInfo* backend = options.ChosenBackend();
  // An unknown backend gives nothing to base a hint on, so the plain sentence is returned.
  if (backend == nullptr) return text;
  const std::string hint = Hint(ChosenSystem(system, options), *backend, cause);
  return hint.empty() ? text : text + " (" + hint + ")";
}

std::string OpenFailureText(const discovery::LinkOptions& options, const WirelinkFailure& failure) {
  return OpenFailureText(HostSystem(), options, failure);
}

std::string PlaceText(const discovery::LinkOptions& options) {
  const discovery::BackendInfo* backend = options.ChosenBackend();
  // An unknown backend is described by its port, like a parallel one.
  if (backend != nullptr && !backend->parallelPort) return "I2C bus " + options.i2cBus;
  return "port " + BaseText(static_cast<uint16_t>(options.portBase));
}

}  // namespace chipops
