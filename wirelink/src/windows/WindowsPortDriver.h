// The open PORTIO device: each register access is one DeviceIoControl request
// with the 12-byte packet of portio/PortRequest.h. The driver keeps no list of
// ports, so attaching a base always succeeds here; the bases that get this far
// are the usable ones only (HORALUX_PORT_BASE_FIRST..LAST, checked by
// Initialize); whether a port answers there shows only in the transfers.
#pragma once

#include <windows.h>

#include "../PortDriver.h"

namespace wirelink {

class WindowsPortDriver : public PortDriver {
 public:
  // Takes over an open device handle; the destructor closes it.
  explicit WindowsPortDriver(HANDLE device) : device(device) {}
  WindowsPortDriver(const WindowsPortDriver&) = delete;
  WindowsPortDriver& operator=(const WindowsPortDriver&) = delete;
  ~WindowsPortDriver() override;

  bool Attach(uint16_t) override { return true; }
  void Detach(uint16_t) override {}
  bool Read(uint16_t address, uint8_t& value) override;
  bool Write(uint16_t address, uint8_t value) override;

 private:
  HANDLE device;
};

}  // namespace wirelink
