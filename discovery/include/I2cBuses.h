// The kernel's I2C buses as sysfs shows them, and the text that names one.
// With i2c-dev loaded every adapter has an entry i2c-N in /sys/class/i2c-dev,
// its device /dev/i2c-N, and the adapter's name in the entry's "name" file
// (also in /sys/bus/i2c/devices/i2c-N/name). Read only through KernelFiles,
// as the parallel-port scan is, so that tests give a tree of their own.
#pragma once

#include <string>
#include <vector>

#include "I2cBusPath.h"
#include "KernelPorts.h"

namespace discovery {

// Where the kernel lists the buses that have a device node, and where every
// adapter is listed, i2c-dev loaded or not.
inline constexpr char kI2cDevClass[] = "/sys/class/i2c-dev";
inline constexpr char kI2cBusDevices[] = "/sys/bus/i2c/devices";

struct I2cBus {
  unsigned number = 0;  // N of i2c-N
  std::string name;     // the adapter's name ("SMBus I801 adapter at efa0"), or empty when unreadable

  std::string Device() const { return "/dev/i2c-" + std::to_string(number); }
};

// The buses in the order of their numbers. An entry that is not i2c-N (with
// N a decimal number without leading zeros) is left out.
std::vector<I2cBus> I2cBuses(KernelFiles& files);

}  // namespace discovery
