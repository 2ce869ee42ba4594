// The simulated bench as a port back-end: one bench for each configuration
// (the options' bench settings), shared by every connection of that
// configuration in the process. When the last connection closes, the bench
// completes its trace and saves its state.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "../PortDriver.h"
#include "LinkOptions.h"

namespace sim {
class Bench;
}

namespace wirelink {

class SimDriver : public PortDriver {
 public:
  // Null, with the cause noted, when the settings are malformed or a file
  // they name cannot be set up.
  static std::unique_ptr<PortDriver> FromOptions(const discovery::LinkOptions& options);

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
