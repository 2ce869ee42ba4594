// The kernel's I2C buses as sysfs shows them, and the text that names one.
// With i2c-dev loaded every adapter has an entry i2c-N in /sys/class/i2c-dev,
// its device /dev/i2c-N, and the adapter's name in the entry's "name" file
// (also in /sys/bus/i2c/devices/i2c-N/name). Read only through KernelFiles,
// as the parallel-port scan is, so that tests give a tree of their own.
#pragma once

#include <string>
#include <vector>

#include "KernelPorts.h"

namespace discovery {

// Where the kernel lists the buses that have a device node, and where every
// adapter is listed, i2c-dev loaded or not.
inline constexpr char kI2cDevClass[] = "/sys/class/i2c-dev";
inline constexpr char kI2cBusDevices[] = "/sys/bus/i2c/devices";

// The value of WIRELINK_I2C_BUS (and of --bus) that chooses the kernel's bus.
inline constexpr char kI2cBusVariable[] = "WIRELINK_I2C_BUS";

struct I2cBus {
  unsigned number = 0;  // N of i2c-N
  std::string name;     // the adapter's name ("SMBus I801 adapter at efa0"), or empty when unreadable

  std::string Device() const { return "/dev/i2c-" + std::to_string(number); }
};

// The buses in the order of their numbers. An entry that is not i2c-N (with
// N a decimal number without leading zeros) is left out.
std::vector<I2cBus> I2cBuses(KernelFiles& files);

// The device a bus text names, as the front ends take it: a number N (0 to
// 99999, decimal) gives /dev/i2c-N, a path under /dev/ stays as it is; empty
// for any other text ("0x1", "i2c-1", "", a relative path).
std::string I2cBusDevice(const std::string& text);

// What a bus text must be, for the front ends' messages when it is not.
inline constexpr char kI2cBusExpected[] = "a Linux I2C bus: its number N (for /dev/i2c-N) or its device path";

}  // namespace discovery
