// What horalux buses prints for the buses sysfs shows: this machine may have
// none, so the buses here are the test's own.
#include <gtest/gtest.h>

#include "Buses.h"

namespace {

const std::vector<discovery::I2cBus> kBuses = {{0, "SMBus I801 adapter at efa0"}, {3, ""}, {12, "a \"quoted\" name"}};

TEST(Buses, TableHasANumberForBusAndADashForAnUnnamedAdapter) {
  EXPECT_EQ(horalux::BusesOutput(kBuses, false),
            "Bus   Device         Adapter\n"
            "0     /dev/i2c-0     SMBus I801 adapter at efa0\n"
            "3     /dev/i2c-3     -\n"
            "12    /dev/i2c-12    a \"quoted\" name\n");
}

TEST(Buses, JsonHasNullForAnUnnamedAdapterAndEscapesNames) {
  EXPECT_EQ(horalux::BusesOutput(kBuses, true),
            "{\"buses\":[{\"bus\":0,\"device\":\"/dev/i2c-0\",\"adapter\":\"SMBus I801 adapter at efa0\"},"
            "{\"bus\":3,\"device\":\"/dev/i2c-3\",\"adapter\":null},"
            "{\"bus\":12,\"device\":\"/dev/i2c-12\",\"adapter\":\"a \\\"quoted\\\" name\"}]}\n");
}

}  // namespace
