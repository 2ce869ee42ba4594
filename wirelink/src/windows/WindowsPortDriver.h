// The open PORTIO device: each register access is one DeviceIoControl request
// with the 12-byte packet of portio/PortRequest.h. Every port base is reachable
// through it, so attaching a base always succeeds.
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
