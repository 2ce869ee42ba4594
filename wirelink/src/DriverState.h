// The process-wide port driver: one handle and one count of open ports, shared
// by every connection of the process. Its lock guards the handle and the count,
// and each request through the handle: connections of different ports may be
// used from different threads at once (each port's own calls are serialised
// by the exports, HandleTable.h).
//
// The first port to open installs the driver; every successful open counts;
// the last release asks for the driver's removal but keeps the handle, which
// later opens reuse without installing again.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "PortDriver.h"

namespace wirelink {

// The platform's way of installing and removing the port driver. On Linux the
// "driver" is the port back-end chosen by WIRELINK_BACKEND; on Windows it is
// the PORTIO kernel driver, installed through the service manager.
class DriverService {
 public:
  virtual ~DriverService() = default;
  // Whether register accesses go through the driver on this platform.
  virtual bool UsesDriver() = 0;
  // Where the driver's file lies; false when that cannot be worked out.
  virtual bool DriverPath(std::string& path) = 0;
  // Installs, starts and opens the driver; null when it cannot be opened.
  virtual std::unique_ptr<PortDriver> Install(const std::string& name, const std::string& path) = 0;
  // Asks for the driver's removal; never fails and never touches the handle.
  virtual void Remove(const std::string& name) = 0;
  // Port access without a driver, for platforms where UsesDriver is false:
  // the processor's own I/O instructions. False where there is no such path.
  virtual bool DirectRead(uint16_t port, uint8_t& value);
  virtual bool DirectWrite(uint16_t port, uint8_t value);
};

// The service of the platform the library was built for (defined once per
// platform, beside that platform's service). Never destroyed.
DriverService& NativeDriverService();

extern const char* const kDriverName;

struct DriverState {
  std::mutex Lock;
  std::unique_ptr<PortDriver> DriverHandle;
  int32_t DriverRefCount = 0;
};

// The one process-wide state. Never destroyed (NeverDestroyed.h).
DriverState& ProcessDriver();

// The service of the platform, or the one a test put in its place.
DriverService& PlatformDriverService();

bool InstallDriver(const std::string& name, const std::string& path, std::unique_ptr<PortDriver>& handle);
void RemoveDriver(const std::string& name);

// Runs on the loader's notifications (library load and unload): clears away a
// driver left from before. Connections already open keep their handle; at
// unload (reason 0) a handle that no connection uses is released. Safe
// however late it runs: the state and the platform's service are never
// destroyed.
void OnLoaderNotification(uint32_t reason);

// Test seams: replace the platform's service (null restores it) and forget the
// process-wide handle and count.
void SetDriverServiceForTesting(DriverService* service);
void ResetDriverForTesting();

}  // namespace wirelink
