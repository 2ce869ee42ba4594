// Initialize with the i2c-dev back-end as a caller sees it: the base is still
// checked, and a bus that cannot be opened is -3.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "wirelink.h"

namespace {

class I2cDevExports : public ::testing::Test {
 protected:
  void SetUp() override { setenv("WIRELINK_BACKEND", "i2c-dev", 1); }
  void TearDown() override {
    unsetenv("WIRELINK_BACKEND");
    unsetenv("WIRELINK_I2C_BUS");
  }
};

TEST_F(I2cDevExports, BaseZeroIsStillABadArgument) {
  setenv("WIRELINK_I2C_BUS", "0", 1);
  BusHandle handle = nullptr;
  EXPECT_EQ(Initialize(0, &handle), WIRELINK_BAD_ARGUMENT);
  EXPECT_EQ(handle, nullptr);
}

TEST_F(I2cDevExports, ABusThatCannotBeOpenedIsUnavailable) {
  for (const char* bus : {static_cast<const char*>(nullptr), "", "9999", "/nonexistent/i2c-1", "/dev/null"}) {
    if (bus == nullptr) {
      unsetenv("WIRELINK_I2C_BUS");
    } else {
      setenv("WIRELINK_I2C_BUS", bus, 1);
    }
    BusHandle handle = nullptr;
    EXPECT_EQ(Initialize(0x378, &handle), WIRELINK_PORT_UNAVAILABLE) << (bus ? bus : "(unset)");
    EXPECT_EQ(handle, nullptr);
  }
}

}  // namespace
