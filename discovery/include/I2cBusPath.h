// Which kernel I2C bus device a WIRELINK_I2C_BUS value names, one reading for
// the i2c-dev back-end that opens it and for the front ends that say why it
// did not open. Header only.
#pragma once

#include <string>

namespace discovery {

// The variable that names the bus for the i2c-dev back-end.
inline constexpr char kI2cBusVariable[] = "WIRELINK_I2C_BUS";

// The device of a WIRELINK_I2C_BUS value: a bus number N (up to nine digits)
// gives /dev/i2c-N, an absolute path stays as it is; empty for anything else.
inline std::string I2cBusPath(const std::string& named) {
  bool digits = !named.empty() && named.size() <= 9;
  for (const char c : named) digits = digits && c >= '0' && c <= '9';
  if (digits) return "/dev/i2c-" + std::to_string(std::stoul(named));
  if (!named.empty() && named[0] == '/') return named;
  return {};
}

// What a bus text must be, for the front ends' messages when it is not.
inline constexpr char kI2cBusExpected[] = "a Linux I2C bus: its number N (for /dev/i2c-N) or its device path";

}  // namespace discovery
