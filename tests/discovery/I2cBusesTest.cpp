// The scan of the kernel's I2C buses against sysfs trees of our own, and the
// texts that name a bus.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "FakeProcFiles.h"
#include "I2cBuses.h"

namespace {

const std::string kClass = "/sys/class/i2c-dev/";
const std::string kDevices = "/sys/bus/i2c/devices/";

std::string Describe(const std::vector<discovery::I2cBus>& buses) {
  std::string text;
  for (const auto& bus : buses) text += bus.Device() + " [" + bus.name + "];";
  return text;
}

TEST(I2cBuses, WhichEntriesAreBusesAndTheirAdapters) {
  const struct {
    std::map<std::string, std::string> files;
    std::string buses;
  } cases[] = {
      {{}, ""},  // i2c-dev not loaded
      {{{kClass + "i2c-0/name", "SMBus I801 adapter at efa0\n"}, {kClass + "i2c-1/name", "i915 gmbus dpb\n"}},
       "/dev/i2c-0 [SMBus I801 adapter at efa0];/dev/i2c-1 [i915 gmbus dpb];"},
      // Numbers in numeric order, not in the order of their names.
      {{{kClass + "i2c-10/name", "ten\n"}, {kClass + "i2c-9/name", "nine\n"}}, "/dev/i2c-9 [nine];/dev/i2c-10 [ten];"},
      // The name from the bus's device when the class entry has none; none at all when neither reads.
      {{{kClass + "i2c-3/dev", "89:3\n"}, {kDevices + "i2c-3/name", "CH341 I2C USB bus 003 device 004\n"}},
       "/dev/i2c-3 [CH341 I2C USB bus 003 device 004];"},
      {{{kClass + "i2c-4/dev", "89:4\n"}}, "/dev/i2c-4 [];"},
      // Not buses.
      {{{kClass + "i2c-x/name", "a\n"}}, ""},
      {{{kClass + "i2c-/name", "a\n"}}, ""},
      {{{kClass + "i2c-01/name", "a\n"}}, ""},
      {{{kClass + "i2c-100000/name", "a\n"}}, ""},
      {{{kClass + "spi-1/name", "a\n"}}, ""},
      // Only the first line of the name, without trailing blanks.
      {{{kClass + "i2c-5/name", "two \r\nlines\n"}}, "/dev/i2c-5 [two];"},
  };
  for (const auto& c : cases) {
    discovery::testing::FakeProcFiles files;
    files.files = c.files;
    EXPECT_EQ(Describe(discovery::I2cBuses(files)), c.buses) << (c.files.empty() ? "" : c.files.begin()->first);
  }
}

TEST(I2cBuses, HostFilesListWhatTheSystemHas) {
  discovery::HostFiles files;
  for (const discovery::I2cBus& bus : discovery::I2cBuses(files)) EXPECT_EQ(bus.Device().rfind("/dev/i2c-", 0), 0u);
}

}  // namespace
