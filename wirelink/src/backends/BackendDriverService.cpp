#include "BackendDriverService.h"

#include <cstdlib>

#include "../DebugLog.h"
#include "../NeverDestroyed.h"
#include "DevPortDriver.h"
#include "PpdevDriver.h"
#include "SimDriver.h"

namespace wirelink {

std::unique_ptr<PortDriver> CreateBackend(const std::string& name) {
  if (name.empty() || name == "ppdev") {
    return std::make_unique<PpdevDriver>(std::make_shared<LinuxPpdevSystem>());
  }
  if (name == "devport") {
    return std::make_unique<DevPortDriver>();
  }
  if (name == "sim") {
    return SimDriver::FromEnvironment();
  }
  DebugLog("unknown WIRELINK_BACKEND '%s' (use ppdev, devport or sim)", name.c_str());
  return nullptr;
}

bool BackendDriverService::DriverPath(std::string& path) {
  path.clear();  // the back-ends need no file of their own
  return true;
}

std::unique_ptr<PortDriver> BackendDriverService::Install(const std::string&, const std::string&) {
  const char* chosen = std::getenv("WIRELINK_BACKEND");
  return CreateBackend(chosen != nullptr ? chosen : "");
}

void BackendDriverService::Remove(const std::string&) {}

DriverService& NativeDriverService() {
  static NeverDestroyed<BackendDriverService> service;
  return service.get();
}

}  // namespace wirelink
