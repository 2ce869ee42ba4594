// SPDX-License-Identifier: MIT
#include "BackendDriverService.h"

#include "../CallFailure.h"
#include "../NeverDestroyed.h"
#include "Backends.h"
#include "DevPortDriver.h"
#include "PpdevDriver.h"
#include "SimDriver.h"

namespace wirelink {

std::unique_ptr<PortDriver> CreateBackend(const discovery::LinkOptions& options) {
  const discovery::BackendInfo* chosen = options.ChosenBackend();
  if (chosen != nullptr) {
    switch (chosen->backend) {
      case discovery::Backend::kPpdev:
        return std::make_unique<PpdevDriver>(std::make_shared<LinuxPpdevSystem>());
      case discovery::Backend::kDevPort:
        return std::make_unique<DevPortDriver>();
      case discovery::Backend::kSim:
        return SimDriver::FromOptions(options);
      case discovery::Backend::kI2cDev:
        break;  // no port driver: OpenConnection opens the kernel's bus instead
    }
  }
  NoteFailure(WIRELINK_CAUSE_BAD_OPTION, 0, discovery::OptionsProblem(options));
  return nullptr;
}

bool BackendDriverService::DriverPath(std::string& path) {
  path.clear();  // the back-ends need no file of their own
  return true;
}

std::unique_ptr<PortDriver> BackendDriverService::Install(const std::string&, const std::string&) {
  return CreateBackend(discovery::LinkOptions());
}

// The back-end's name; the bench's settings too, since each configuration is
// a bench of its own.
std::string BackendDriverService::DriverKind(const discovery::LinkOptions& options) {
  const discovery::BackendInfo* chosen = options.ChosenBackend();
  if (chosen == nullptr) return "?" + options.backend;  // fails to install, whatever it is called
  std::string kind = chosen->name;
  if (chosen->backend == discovery::Backend::kSim) {
    for (const auto& setting : options.sim) kind += "\n" + setting.first + "=" + setting.second;
  }
  return kind;
}

std::unique_ptr<PortDriver> BackendDriverService::InstallFor(const std::string&, const std::string&,
                                                             const discovery::LinkOptions& options) {
  return CreateBackend(options);
}

void BackendDriverService::Remove(const std::string&) {}

DriverService& NativeDriverService() {
  static NeverDestroyed<BackendDriverService> service;
  return service.get();
}

}  // namespace wirelink
