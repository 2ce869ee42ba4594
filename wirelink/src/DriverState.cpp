#include "DriverState.h"

#include "NeverDestroyed.h"

namespace wirelink {

const char* const kDriverName = "PORTIO";

namespace {

DriverService* g_serviceOverride = nullptr;

}  // namespace

DriverState& ProcessDriver() {
  static NeverDestroyed<DriverState> state;
  return state.get();
}

bool DriverService::DirectRead(uint16_t, uint8_t&) { return false; }

bool DriverService::DirectWrite(uint16_t, uint8_t) { return false; }

DriverService& PlatformDriverService() {
  if (g_serviceOverride != nullptr) {
    return *g_serviceOverride;
  }
  return NativeDriverService();
}

bool InstallDriver(const std::string& name, const std::string& path, std::unique_ptr<PortDriver>& handle) {
  handle = PlatformDriverService().Install(name, path);
  return handle != nullptr;
}

void RemoveDriver(const std::string& name) { PlatformDriverService().Remove(name); }

void OnLoaderNotification(uint32_t reason) {
  if (reason <= 3) {
    RemoveDriver(kDriverName);
  }
  // At unload, a handle no connection uses goes with the library; one still
  // in use stays with its connections.
  if (reason == 0 && ProcessDriver().DriverRefCount <= 0) {
    ProcessDriver().DriverHandle.reset();
  }
}

void SetDriverServiceForTesting(DriverService* service) { g_serviceOverride = service; }

void ResetDriverForTesting() {
  DriverState& state = ProcessDriver();
  state.DriverHandle.reset();
  state.DriverRefCount = 0;
}

}  // namespace wirelink
