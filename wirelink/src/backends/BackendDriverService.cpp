#include "BackendDriverService.h"

#include <cstdlib>

#include "../DebugLog.h"
#include "Backends.h"
#include "../NeverDestroyed.h"
#include "DevPortDriver.h"
#include "PpdevDriver.h"
#include "SimDriver.h"

namespace wirelink {

std::unique_ptr<PortDriver> CreateBackend(const std::string& name) {
  const discovery::BackendInfo* chosen = discovery::BackendInForce(name.c_str());
  if (chosen != nullptr) {
    switch (chosen->backend) {
      case discovery::Backend::kPpdev:
        return std::make_unique<PpdevDriver>(std::make_shared<LinuxPpdevSystem>());
      case discovery::Backend::kDevPort:
        return std::make_unique<DevPortDriver>();
      case discovery::Backend::kSim:
        return SimDriver::FromEnvironment();
      case discovery::Backend::kI2cDev:
        break;  // no port driver: OpenConnection opens the kernel's bus instead
    }
  }
  DebugLog("unknown %s '%s' (use %s)", discovery::kBackendVariable, name.c_str(),
           discovery::BackendNames(false).c_str());
  return nullptr;
}

bool BackendDriverService::DriverPath(std::string& path) {
  path.clear();  // the back-ends need no file of their own
  return true;
}

std::unique_ptr<PortDriver> BackendDriverService::Install(const std::string&, const std::string&) {
  const char* chosen = std::getenv(discovery::kBackendVariable);
  return CreateBackend(chosen != nullptr ? chosen : "");
}

void BackendDriverService::Remove(const std::string&) {}

DriverService& NativeDriverService() {
  static NeverDestroyed<BackendDriverService> service;
  return service.get();
}

}  // namespace wirelink
