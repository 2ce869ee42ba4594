#include "DriverState.h"

#include "backends/BackendDriverService.h"

namespace wirelink {

const char* const kDriverName = "PORTIO";

namespace {

DriverService* g_serviceOverride = nullptr;

}  // namespace

DriverState& ProcessDriver() {
  static DriverState state;
  return state;
}

DriverService& PlatformDriverService() {
  if (g_serviceOverride != nullptr) {
    return *g_serviceOverride;
  }
  static BackendDriverService service;
  return service;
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
}

void SetDriverServiceForTesting(DriverService* service) { g_serviceOverride = service; }

void ResetDriverForTesting() {
  DriverState& state = ProcessDriver();
  state.DriverHandle.reset();
  state.DriverRefCount = 0;
}

}  // namespace wirelink
