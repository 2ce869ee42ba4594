// On Linux the port driver is the back-end named by WIRELINK_BACKEND
// (discovery's Backends.h holds the names):
//   ppdev   (default) the kernel's parallel-port devices /dev/parportN
//   devport raw port I/O through /dev/port (root or CAP_SYS_RAWIO)
//   sim     the simulated bench, in this process
// (i2c-dev needs no port driver: OpenConnection opens the kernel's I2C bus.)
// Installing it means creating the back-end; an unknown name fails the
// install and is never replaced by another back-end. Nothing needs removing.
#pragma once

#include <memory>
#include <string>

#include "../DriverState.h"

namespace wirelink {

// The back-end for a WIRELINK_BACKEND value (empty means the default); null for
// an unknown name.
std::unique_ptr<PortDriver> CreateBackend(const std::string& name);

class BackendDriverService : public DriverService {
 public:
  bool UsesDriver() override { return true; }
  bool DriverPath(std::string& path) override;
  std::unique_ptr<PortDriver> Install(const std::string& name, const std::string& path) override;
  void Remove(const std::string& name) override;
};

}  // namespace wirelink
