// SPDX-License-Identifier: MIT
#include "OpenConnection.h"

#include <string>

#include "BusClock.h"
#include "CallFailure.h"
#include "EngineConnection.h"
#include "LptDevice.h"
#if !defined(_WIN32)
#include "backends/I2cDevConnection.h"
#endif

namespace wirelink {

int32_t OpenConnection(const discovery::LinkOptions& options, std::unique_ptr<BusConnection>& connection) {
  connection.reset();
  const std::string problem = discovery::OptionsProblem(options);
  if (!problem.empty()) {
    NoteFailure(WIRELINK_CAUSE_BAD_OPTION, 0, problem);
    return kPortUnavailable;
  }
#if defined(_WIN32)
  // Windows has no kernel I2C devices and no bench: the port is always the
  // PORTIO driver's (or the processor's own instructions).
  if (!options.backend.empty()) {
    NoteFailure(WIRELINK_CAUSE_BAD_OPTION, 0, "on Windows the port is reached through the PORTIO driver only");
    return kPortUnavailable;
  }
#else
  if (options.ChosenBackend()->backend == discovery::Backend::kI2cDev) {
    auto bus = std::make_unique<I2cDevConnection>(std::make_shared<LinuxI2cDevSystem>());
    const int32_t opened = bus->Open(options.i2cBus);
    if (opened != kPortOk) return opened;
    connection = std::move(bus);
    return kPortOk;
  }
#endif
  // The engine's delays rest on the monotonic clock's floor.
  std::string reason;
  if (!FineClockUsable(reason)) {
    NoteFailure(WIRELINK_CAUSE_NO_FINE_CLOCK, 0, "the bus cannot be timed: " + reason);
    return kPortRequestFailed;
  }
  auto device = std::make_unique<LptDevice>();
  const int32_t opened = device->Open(static_cast<uint16_t>(options.portBase), options);
  if (opened != kPortOk) return opened;  // the half-built connection releases its port here
  connection = std::make_unique<EngineConnection>(std::move(device));
  return kPortOk;
}

}  // namespace wirelink
