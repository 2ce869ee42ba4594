// Raw port I/O through /dev/port, for ports that no kernel driver manages.
// Needs root or CAP_SYS_RAWIO. The device is opened at the first Attach and
// closed at the last Detach.
#pragma once

#include <cstdint>
#include <map>

#include "../PortDriver.h"

namespace wirelink {

class DevPortDriver : public PortDriver {
 public:
  ~DevPortDriver() override;

  bool Attach(uint16_t base) override;
  void Detach(uint16_t base) override;
  bool Read(uint16_t address, uint8_t& value) override;
  bool Write(uint16_t address, uint8_t value) override;

 private:
  int fd = -1;
  int users = 0;
};

}  // namespace wirelink
