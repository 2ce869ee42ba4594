// The simulated bench as a port back-end: one bench per process, shared by
// every connection, configured from the WIRELINK_SIM_* variables. When the
// last connection closes, the bench completes its trace and saves its state.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "../PortDriver.h"

namespace sim {
class Bench;
}

namespace wirelink {

class SimDriver : public PortDriver {
 public:
  // Null when the configuration is malformed (said on stderr with WIRELINK_DEBUG=1).
  static std::unique_ptr<PortDriver> FromEnvironment();

  explicit SimDriver(sim::Bench& bench) : bench(bench) {}

  bool Attach(uint16_t base) override;
  void Detach(uint16_t base) override;
  bool Read(uint16_t address, uint8_t& value) override;
  bool Write(uint16_t address, uint8_t value) override;

 private:
  bool Reaches(uint16_t address) const;

  sim::Bench& bench;
  std::map<uint16_t, int> usersByBase;
};

}  // namespace wirelink
