// A model of the kernel's I2C character devices (/dev/i2c-N), written from
// the kernel's documentation of the interface: I2C_FUNCS reports the
// adapter's functionality bits; I2C_RDWR takes at most 42 messages of at most
// 8192 bytes and needs plain I2C; I2C_SMBUS needs the functionality of its
// transfer, and an I2C-block transfer carries 1 to 32 bytes; I2C_SLAVE fails
// with EBUSY on an address a kernel driver holds; a device that does not
// answer its address gives ENXIO. The chips are register files with an
// auto-incrementing pointer. Every transfer is logged as one line, and every
// request that reaches the bus or chooses a device (I2C_SLAVE, I2C_RDWR,
// I2C_SMBUS) is counted.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "backends/I2cDevSystem.h"

namespace wirelink::testing {

class FakeI2cKernel : public I2cDevSystem {
 public:
  struct Chip {
    std::vector<uint8_t> registers = std::vector<uint8_t>(256, 0);
    uint8_t pointer = 0;
  };

  unsigned long functionality = I2C_FUNC_I2C;
  std::map<std::string, int> openErrors;          // path -> errno of its open
  std::set<std::string> buses{"/dev/i2c-1"};      // character devices of the i2c-dev major
  std::map<std::string, struct stat> otherFiles;  // anything else at a path
  std::vector<std::string> opened;                // every path Open was asked for
  std::map<uint16_t, Chip> chips;                 // by 7-bit address
  std::set<uint16_t> heldByDriver;
  std::vector<std::string> log;
  std::vector<i2c_msg> lastRdwr;  // the messages of the last I2C_RDWR, as given
  int busRequests = 0;
  int openFds = 0;

  int Stat(const std::string& path, struct stat& status) override;
  int Open(const std::string& path) override;
  void Close(int fd) override;
  int Functionality(int fd, unsigned long& functionality) override;
  int SetAddress(int fd, unsigned long address) override;
  int Transfer(int fd, i2c_rdwr_ioctl_data& transfer) override;
  int Smbus(int fd, i2c_smbus_ioctl_data& request) override;

 private:
  int Fail(int error);
  unsigned long slaveAddress = 0;
  bool addressSet = false;
};

}  // namespace wirelink::testing
