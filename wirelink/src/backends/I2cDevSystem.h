// The system calls the i2c-dev back-end makes on /dev/i2c-N, one method per
// ioctl request, behind a seam so that tests can put a model of the kernel in
// their place. Every call returns -1 with errno set on failure, as the system
// call does.
#pragma once

#include <linux/i2c-dev.h>
#include <linux/i2c.h>

#include <sys/stat.h>

#include <string>

namespace wirelink {

// The kernel's device number class of i2c-dev (Documentation/admin-guide/
// devices.txt: 89 char, I2C bus interface); the user-space headers do not
// carry it.
constexpr unsigned kI2cDevMajor = 89;

class I2cDevSystem {
 public:
  virtual ~I2cDevSystem() = default;
  // stat(2) of the path, without opening it.
  virtual int Stat(const std::string& path, struct stat& status) = 0;
  // open(2) read-write, close-on-exec; a file that is not a character device
  // of the i2c-dev class fails with ENOTTY (nothing else answers these
  // requests).
  virtual int Open(const std::string& path) = 0;
  virtual void Close(int fd) = 0;
  // I2C_FUNCS: the adapter's functionality bits.
  virtual int Functionality(int fd, unsigned long& functionality) = 0;
  // I2C_SLAVE: the 7-bit address of later SMBus requests; EBUSY while a
  // kernel driver has claimed that address.
  virtual int SetAddress(int fd, unsigned long address) = 0;
  // I2C_RDWR: messages with one START each and a repeated START between
  // them, one STOP at the end. The number of messages done on success.
  virtual int Transfer(int fd, i2c_rdwr_ioctl_data& transfer) = 0;
  // I2C_SMBUS: one SMBus transfer to the address set by SetAddress.
  virtual int Smbus(int fd, i2c_smbus_ioctl_data& request) = 0;
};

class LinuxI2cDevSystem : public I2cDevSystem {
 public:
  int Stat(const std::string& path, struct stat& status) override;
  int Open(const std::string& path) override;
  void Close(int fd) override;
  int Functionality(int fd, unsigned long& functionality) override;
  int SetAddress(int fd, unsigned long address) override;
  int Transfer(int fd, i2c_rdwr_ioctl_data& transfer) override;
  int Smbus(int fd, i2c_smbus_ioctl_data& request) override;
};

}  // namespace wirelink
