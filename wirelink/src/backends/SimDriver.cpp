#include "SimDriver.h"

#include "../DebugLog.h"

namespace wirelink {

std::unique_ptr<PortDriver> SimDriver::FromEnvironment() {
  DebugLog("the simulated bench is not built into this library");
  return nullptr;
}

}  // namespace wirelink
