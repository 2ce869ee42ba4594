// Raw port I/O through /dev/port, for ports that no kernel driver manages.
// Needs root or CAP_SYS_RAWIO. The device is opened at the first Attach and
// closed at the last Detach.
//
// Nothing in the kernel keeps two processes off one port here, so each base
// in use holds an exclusive lock of its own, a lock file under /run/lock
// (wirelink-port-0378.lock, holding the pid of the process that has it),
// taken without waiting at the first Attach of that base and let go at its
// last Detach. A base that another process holds is refused.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "../PortDriver.h"

namespace wirelink {

class DevPortDriver : public PortDriver {
 public:
  // Other paths are for tests.
  explicit DevPortDriver(std::string device = "/dev/port", std::string lockFolder = "/run/lock");
  ~DevPortDriver() override;

  bool Attach(uint16_t base) override;
  void Detach(uint16_t base) override;
  bool Read(uint16_t address, uint8_t& value) override;
  bool Write(uint16_t address, uint8_t value) override;

 private:
  struct BaseLock {
    int fd = -1;
    int users = 0;
  };
  bool LockBase(uint16_t base, BaseLock& lock);
  // Notes why a request failed (errno); always false.
  bool RequestFailed(const char* what, uint16_t address);

  std::string device;
  std::string lockFolder;
  int fd = -1;
  int users = 0;
  std::map<uint16_t, BaseLock> locks;
};

}  // namespace wirelink
