// The process-wide port drivers: one handle and one count of open ports for
// each kind of driver, shared by every connection of the process that uses
// that kind. On Windows there is one kind, the PORTIO driver; on Linux each
// back-end is a kind of its own (and each configuration of the simulated
// bench), so that connections on different back-ends live side by side and
// each keeps the one it was opened with. One lock guards the handles, the
// counts and each request through a handle: connections of different ports
// may be used from different threads at once (each port's own calls are
// serialised by the exports, HandleTable.h).
//
// The first port of a kind to open installs its driver; every successful open
// counts; the last release asks for the driver's removal but keeps the
// handle, which later opens of that kind reuse without installing again.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "LinkOptions.h"
#include "Mutex.h"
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
  // The kind of driver a connection with these options uses: connections of
  // one kind share one driver. A platform with one driver has one kind.
  virtual std::string DriverKind(const discovery::LinkOptions&) { return {}; }
  // Install for a connection with these options (the platform's one driver
  // unless the service has several kinds).
  virtual std::unique_ptr<PortDriver> InstallFor(const std::string& name, const std::string& path,
                                                 const discovery::LinkOptions&) {
    return Install(name, path);
  }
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
  std::unique_ptr<PortDriver> DriverHandle;
  int32_t DriverRefCount = 0;
};

// The lock of every driver's state and requests. Never destroyed.
Mutex& DriverLock();

// The process-wide state of one kind of driver (the platform's one by
// default), made on first use and never destroyed (NeverDestroyed.h):
// references stay valid for the life of the process.
DriverState& ProcessDriver(const std::string& kind = std::string());

// The service of the platform, or the one a test put in its place.
DriverService& PlatformDriverService();

bool InstallDriver(const std::string& name, const std::string& path, const discovery::LinkOptions& options,
                   std::unique_ptr<PortDriver>& handle);
void RemoveDriver(const std::string& name);

// Runs on the loader's notifications (library load and unload): clears away a
// driver left from before. Connections already open keep their handle; at
// unload (reason 0) a handle that no connection uses is released. Safe
// however late it runs: the state and the platform's service are never
// destroyed.
void OnLoaderNotification(uint32_t reason);

// Test seams: replace the platform's service (null restores it) and forget the
// process-wide handles and counts.
void SetDriverServiceForTesting(DriverService* service);
void ResetDriverForTesting();

}  // namespace wirelink
