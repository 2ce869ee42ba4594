// The simulated bench as a port back-end: one bench per process, shared by
// every connection, configured from the WIRELINK_SIM_* variables.
#pragma once

#include <memory>

#include "../PortDriver.h"

namespace wirelink {

class SimDriver {
 public:
  // Null when the configuration is malformed (said on stderr with WIRELINK_DEBUG=1).
  static std::unique_ptr<PortDriver> FromEnvironment();
};

}  // namespace wirelink
