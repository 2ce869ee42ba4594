/*
 * Lists the kernel's I2C buses by scanning the i2c-dev class folder through the caller's
 * KernelFiles. Entry names are filtered and turned into numbers, each kept bus takes its adapter
 * name from sysfs, and the result is sorted. Nothing is cached, so each call reads the tree anew.
 */
#include "I2cBuses.h"

#include <algorithm>

namespace discovery {
namespace {

const char kBusPrefix[] = "i2c-";
constexpr unsigned kBusNumberLast = 99999;

// N of a decimal text without sign or leading zeros, up to kBusNumberLast.
bool BusNumber(const std::string& digits, unsigned& number) {
  // The length is checked before std::stoul runs, so the conversion can neither overflow nor
  // throw.
  if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos ||
      (digits.size() > 1 && digits[0] == '0')) {
    return false;
  }
  number = static_cast<unsigned>(std::stoul(digits));
  return number <= kBusNumberLast;
}

std::string FirstLine(const std::string& text) {
  std::string line = text.substr(0, text.find('\n'));
  const size_t end = line.find_last_not_of(" \t\r");
  return end == std::string::npos ? std::string() : line.substr(0, end + 1);
}

}  // namespace

std::vector<I2cBus> I2cBuses(KernelFiles& files) {
  std::vector<I2cBus> buses;
  const size_t prefix = sizeof kBusPrefix - 1;
  for (const std::string& entry : files.ListFolder(kI2cDevClass)) {
    I2cBus bus;
    if (entry.compare(0, prefix, kBusPrefix) != 0 || !BusNumber(entry.substr(prefix), bus.number)) continue;
    std::string text;
    // When both reads fail the bus is still listed, with an empty name.
    if (files.ReadTextFile(std::string(kI2cDevClass) + "/" + entry + "/name", text) ||
        files.ReadTextFile(std::string(kI2cBusDevices) + "/" + entry + "/name", text)) {
      bus.name = FirstLine(text);
    }
    buses.push_back(bus);
  }
  // Compared as numbers, since text order would put i2c-10 before i2c-2.
  std::sort(buses.begin(), buses.end(), [](const I2cBus& a, const I2cBus& b) { return a.number < b.number; });
  return buses;
}

}  // namespace discovery
