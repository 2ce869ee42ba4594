#include "SimDriver.h"

#include <string>

#include "../DebugLog.h"
#include "HoraluxHardware.h"
#include "sim/Bench.h"

namespace wirelink {

std::unique_ptr<PortDriver> SimDriver::FromEnvironment() {
  std::string error;
  sim::Bench* bench =
      sim::ProcessBench(error, [](const std::string& message) { DebugLog("sim: %s", message.c_str()); });
  if (bench == nullptr) {
    DebugLog("the simulated bench cannot start: %s", error.c_str());
    return nullptr;
  }
  return std::make_unique<SimDriver>(*bench);
}

bool SimDriver::Attach(uint16_t base) {
  if (!bench.HasPort(base)) {
    DebugLog("the simulated bench has no port at 0x%X (it has 0x378, 0x278 and 0x3BC)", static_cast<unsigned>(base));
    return false;
  }
  usersByBase[base] += 1;
  return true;
}

void SimDriver::Detach(uint16_t base) {
  auto found = usersByBase.find(base);
  if (found == usersByBase.end()) return;
  if (--found->second <= 0) usersByBase.erase(found);
  if (usersByBase.empty()) {
    bench.Flush();  // the trace is complete and the state saved whenever no connection is open
  }
}

bool SimDriver::Reaches(uint16_t address) const {
  for (const auto& entry : usersByBase) {
    if (address >= entry.first && static_cast<unsigned>(address - entry.first) < HORALUX_PORT_REGISTERS) return true;
  }
  return false;
}

bool SimDriver::Read(uint16_t address, uint8_t& value) {
  if (!Reaches(address)) return false;
  return bench.PortRead(address, value);
}

bool SimDriver::Write(uint16_t address, uint8_t value) {
  if (!Reaches(address)) return false;
  return bench.PortWrite(address, value);
}

}  // namespace wirelink
