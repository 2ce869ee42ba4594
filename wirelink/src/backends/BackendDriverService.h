// SPDX-License-Identifier: MIT
// On Linux the port driver is the back-end a connection's options choose
// (discovery's Backends.h holds the names):
//   ppdev   (default) the kernel's parallel-port devices /dev/parportN
//   devport raw port I/O through /dev/port (root or CAP_SYS_RAWIO)
//   sim     the simulated bench, in this process
// (i2c-dev needs no port driver: OpenConnection opens the kernel's I2C bus.)
// Each back-end is a kind of driver of its own, and so is each configuration
// of the bench: connections of one kind share its driver, connections of
// different kinds live side by side. Installing it means creating the
// back-end; an unknown name fails the install and is never replaced by
// another back-end. Nothing needs removing.
#pragma once

#include <memory>
#include <string>

#include "../DriverState.h"

namespace wirelink {

// The back-end the options choose; null (with the cause noted) for an
// unknown name or a bench that cannot be set up as they say.
std::unique_ptr<PortDriver> CreateBackend(const discovery::LinkOptions& options);

class BackendDriverService : public DriverService {
 public:
  bool UsesDriver() override { return true; }
  bool DriverPath(std::string& path) override;
  std::unique_ptr<PortDriver> Install(const std::string& name, const std::string& path) override;
  std::string DriverKind(const discovery::LinkOptions& options) override;
  std::unique_ptr<PortDriver> InstallFor(const std::string& name, const std::string& path,
                                         const discovery::LinkOptions& options) override;
  void Remove(const std::string& name) override;
};

}  // namespace wirelink
