/*
 * Turns port attaches, reads and writes into calls on a simulated bench, and counts the users of
 * each base address. A read or write reaches the bench only while its address lies in the register
 * range of an attached base, so Attach has to come first. Refusals by the bench are translated
 * into noted failure causes.
 */
#include "SimDriver.h"

#include <cerrno>
#include <cstdio>
#include <string>

#include "../CallFailure.h"

#include "../DebugLog.h"
#include "HoraluxHardware.h"
#include "sim/Bench.h"

namespace wirelink {

std::unique_ptr<PortDriver> SimDriver::FromOptions(const discovery::LinkOptions& options) {
  std::string error;
  const auto lookup = [&options](const char* name) -> const char* {
    // A setting that is absent gives null, whereas one set to empty text gives a pointer to that
    // text. The pointer is into the options' own string.
    const auto found = options.sim.find(name);
    return found == options.sim.end() ? nullptr : found->second.c_str();
  };
  sim::Bench* bench =
      sim::ProcessBench(lookup, error, [](const std::string& message) { DebugLog("sim: %s", message.c_str()); });
  if (bench == nullptr) {
    NoteFailure(WIRELINK_CAUSE_BAD_OPTION, 0, "the simulated bench cannot start: " + error);
    return nullptr;
  }
  // The driver keeps a reference, not ownership, so the bench has to outlive it.
  return std::make_unique<SimDriver>(*bench);
}

bool SimDriver::Attach(uint16_t base) {
  if (!bench.HasPort(base)) {
    char text[96];
    std::snprintf(text, sizeof text, "the simulated bench has no port at 0x%X", static_cast<unsigned>(base));
    NoteFailure(WIRELINK_CAUSE_NO_SUCH_PORT, 0, text);
    return false;
  }
  usersByBase[base] += 1;
  return true;
}

void SimDriver::Detach(uint16_t base) {
  auto found = usersByBase.find(base);
  if (found == usersByBase.end()) return;
  // Two attaches of one base need two detaches. The entry goes at zero, so an empty map means that
  // no base is in use.
  if (--found->second <= 0) usersByBase.erase(found);
  if (usersByBase.empty()) {
    bench.Flush();  // the trace is complete and the state saved whenever no connection is open
  }
}

bool SimDriver::Reaches(uint16_t address) const {
  for (const auto& entry : usersByBase) {
    // With base 0x378, address 0x37A has offset 2, which is then compared with the register count.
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
  sim::Bench::WriteFailure failure;
  if (bench.PortWrite(address, value, &failure)) return true;
  using Kind = sim::Bench::WriteFailure::Kind;
  if (failure.kind == Kind::kNotSaved) NoteFailure(WIRELINK_CAUSE_STATE_NOT_SAVED, 0, failure.why);
  // Another process keeps the bench's state, as another process would keep a port.
  if (failure.kind == Kind::kStateLocked) NoteFailure(WIRELINK_CAUSE_PORT_BUSY, EBUSY, failure.why);
  return false;
}

}  // namespace wirelink
