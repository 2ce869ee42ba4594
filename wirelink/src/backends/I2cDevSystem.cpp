/*
 * Passes each request straight to the kernel and leaves errno for the caller to read. Only opening
 * does more, since it accepts nothing but a character device with the i2c-dev major number.
 */
#include "I2cDevSystem.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>

#include "Descriptors.h"

namespace wirelink {

int LinuxI2cDevSystem::Stat(const std::string& path, struct stat& status) { return stat(path.c_str(), &status); }

int LinuxI2cDevSystem::Open(const std::string& path) {
  // O_NONBLOCK keeps a FIFO planted at the path from blocking the open; the
  // flag means nothing to the i2c-dev node itself.
  const int fd = safefile::OpenAboveStandard(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat status {};
  // The check runs on the open descriptor rather than the path, so the file examined is the very
  // one that later requests reach.
  if (fstat(fd, &status) != 0 || !S_ISCHR(status.st_mode) || major(status.st_rdev) != kI2cDevMajor) {
    close(fd);
    // Set after close, which may change errno itself. A failed fstat is reported as ENOTTY too.
    errno = ENOTTY;
    return -1;
  }
  return fd;
}

void LinuxI2cDevSystem::Close(int fd) { close(fd); }

int LinuxI2cDevSystem::Functionality(int fd, unsigned long& functionality) {
  return ioctl(fd, I2C_FUNCS, &functionality);
}

int LinuxI2cDevSystem::SetAddress(int fd, unsigned long address) { return ioctl(fd, I2C_SLAVE, address); }

int LinuxI2cDevSystem::Transfer(int fd, i2c_rdwr_ioctl_data& transfer) { return ioctl(fd, I2C_RDWR, &transfer); }

int LinuxI2cDevSystem::Smbus(int fd, i2c_smbus_ioctl_data& request) { return ioctl(fd, I2C_SMBUS, &request); }

}  // namespace wirelink
