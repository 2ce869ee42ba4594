#include "OpenConnection.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "BusClock.h"
#include "DebugLog.h"
#include "EngineConnection.h"
#include "LptDevice.h"
#if !defined(_WIN32)
#include "Backends.h"
#include "I2cBusPath.h"
#include "backends/I2cDevConnection.h"
#endif

namespace wirelink {

#if !defined(_WIN32)
namespace {

// Windows has no kernel I2C devices: there a connection is always the engine.
bool KernelI2cChosen() {
  const char* chosen = std::getenv(discovery::kBackendVariable);
  return chosen != nullptr && std::strcmp(chosen, kI2cDevBackendName) == 0;
}

}  // namespace
#endif

int32_t OpenConnection(uint16_t base, std::unique_ptr<BusConnection>& connection) {
  connection.reset();
#if !defined(_WIN32)
  if (KernelI2cChosen()) {
    auto bus = std::make_unique<I2cDevConnection>(std::make_shared<LinuxI2cDevSystem>());
    const char* named = std::getenv(discovery::kI2cBusVariable);
    const int32_t opened = bus->Open(named != nullptr ? named : "");
    if (opened != kPortOk) return opened;
    connection = std::move(bus);
    return kPortOk;
  }
#endif
  // The engine's delays rest on the monotonic clock's floor.
  std::string reason;
  if (!FineClockUsable(reason)) {
    DebugLog("the bus cannot be timed: %s", reason.c_str());
    return kPortRequestFailed;
  }
  auto device = std::make_unique<LptDevice>();
  const int32_t opened = device->Open(base);
  if (opened != kPortOk) return opened;  // the half-built connection releases its port here
  connection = std::make_unique<EngineConnection>(std::move(device));
  return kPortOk;
}

}  // namespace wirelink
