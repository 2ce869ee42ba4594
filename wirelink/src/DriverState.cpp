#include "DriverState.h"

#include <iterator>
#include <map>

#include "NeverDestroyed.h"

namespace wirelink {

const char* const kDriverName = "PORTIO";

namespace {

DriverService* g_serviceOverride = nullptr;

}  // namespace

namespace {

std::map<std::string, DriverState>& Drivers() {
  static NeverDestroyed<std::map<std::string, DriverState>> drivers;
  return drivers.get();
}

}  // namespace

Mutex& DriverLock() {
  static NeverDestroyed<Mutex> lock;
  return lock.get();
}

DriverState& ProcessDriver(const std::string& kind) { return Drivers()[kind]; }

bool DriverService::DirectRead(uint16_t, uint8_t&) { return false; }

bool DriverService::DirectWrite(uint16_t, uint8_t) { return false; }

DriverService& PlatformDriverService() {
  if (g_serviceOverride != nullptr) {
    return *g_serviceOverride;
  }
  return NativeDriverService();
}

bool InstallDriver(const std::string& name, const std::string& path, const discovery::LinkOptions& options,
                   std::unique_ptr<PortDriver>& handle) {
  handle = PlatformDriverService().InstallFor(name, path, options);
  return handle != nullptr;
}

void RemoveDriver(const std::string& name) { PlatformDriverService().Remove(name); }

void OnLoaderNotification(uint32_t reason) {
  if (reason <= 3) {
    RemoveDriver(kDriverName);
  }
  // At unload, a driver no connection uses goes with the library, its entry
  // too: the table itself is never destroyed, so this is what keeps its heap
  // from outliving the library. One still in use stays with its connections.
  if (reason != 0) return;
  MutexGuard guard(DriverLock());
  std::map<std::string, DriverState>& drivers = Drivers();
  for (auto entry = drivers.begin(); entry != drivers.end();) {
    entry = entry->second.DriverRefCount <= 0 ? drivers.erase(entry) : std::next(entry);
  }
}

void SetDriverServiceForTesting(DriverService* service) { g_serviceOverride = service; }

void ResetDriverForTesting() {
  for (auto& entry : Drivers()) {
    entry.second.DriverHandle.reset();
    entry.second.DriverRefCount = 0;
  }
}

}  // namespace wirelink
