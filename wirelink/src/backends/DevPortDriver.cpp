#include "DevPortDriver.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "../DebugLog.h"

namespace wirelink {

DevPortDriver::~DevPortDriver() {
  if (fd >= 0) ::close(fd);
}

bool DevPortDriver::Attach(uint16_t base) {
  if (fd < 0) {
    fd = ::open("/dev/port", O_RDWR | O_CLOEXEC);
    if (fd < 0) {
      DebugLog("cannot open /dev/port for the port at 0x%X: %s", static_cast<unsigned>(base), std::strerror(errno));
      return false;
    }
  }
  users += 1;
  return true;
}

void DevPortDriver::Detach(uint16_t) {
  users -= 1;
  if (users <= 0 && fd >= 0) {
    ::close(fd);
    fd = -1;
    users = 0;
  }
}

bool DevPortDriver::Read(uint16_t address, uint8_t& value) {
  if (fd < 0) return false;
  uint8_t byte = 0;
  if (::pread(fd, &byte, 1, address) != 1) return false;
  value = byte;
  return true;
}

bool DevPortDriver::Write(uint16_t address, uint8_t value) {
  if (fd < 0) return false;
  return ::pwrite(fd, &value, 1, address) == 1;
}

}  // namespace wirelink
