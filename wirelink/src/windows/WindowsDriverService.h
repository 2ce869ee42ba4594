// On Windows the port driver is the PORTIO kernel driver. On the NT family the
// library installs it as a service from portio.sys in the host program's
// folder and sends it one request per register access; on the older family
// the library executes the port instructions itself.
#pragma once

#include <memory>
#include <string>

#include "../DriverState.h"

namespace wirelink {

class WindowsDriverService : public DriverService {
 public:
  // The size GetVersionExA is told its OSVERSIONINFOA has.
  static constexpr unsigned kVersionInfoBytes = 148;
  // GetModuleFileNameA's buffer, in characters.
  static constexpr unsigned kHostPathChars = 260;

  // GetVersionExA: true on the NT family (platform id 2).
  bool UsesDriver() override;
  // portio.sys in the folder of the host program's executable. False when the
  // program's name cannot be had, has no backslash, or does not fit the
  // buffer (a cut name would give a wrong folder).
  bool DriverPath(std::string& path) override;
  // Stops and deletes a service of that name, creates it as a demand-start
  // kernel driver, starts it and opens its device \\.\name. Only the opening
  // decides: the service steps may fail.
  std::unique_ptr<PortDriver> Install(const std::string& name, const std::string& path) override;
  // Stops, then deletes, the service; ignores every failure.
  void Remove(const std::string& name) override;
  // x86 IN and OUT.
  bool DirectRead(uint16_t port, uint8_t& value) override;
  bool DirectWrite(uint16_t port, uint8_t value) override;
};

}  // namespace wirelink
