// What horalux buses prints for the buses sysfs shows: this machine may have
// none, so the buses here are the test's own.
#include <gtest/gtest.h>

#include "Buses.h"
#include "Options.h"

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

// An adapter's name comes from the kernel (a USB device names its own): its
// control characters are shown, not sent to the terminal; the JSON keeps the
// name, escaped as JSON escapes it.
TEST(Buses, AdapterNamesWithControlCharactersAreShownEscaped) {
  const std::vector<discovery::I2cBus> buses = {{5, "evil\x1b]0;title\a\tname"}};
  EXPECT_EQ(horalux::BusesOutput(buses, false),
            "Bus   Device         Adapter\n"
            "5     /dev/i2c-5     evil\\x1b]0;title\\a\\tname\n");
  EXPECT_EQ(
      horalux::BusesOutput(buses, true),
      "{\"buses\":[{\"bus\":5,\"device\":\"/dev/i2c-5\",\"adapter\":\"evil\\u001b]0;title\\u0007\\u0009name\"}]}\n");
}

// sysfs with no i2c-dev entries.
class NoBuses : public discovery::KernelFiles {
 public:
  std::vector<std::string> ListFolder(const std::string&) override { return {}; }
  bool ReadTextFile(const std::string&, std::string&) override { return false; }
};

// With none found the JSON answer is the empty list, and only that: the
// reason goes to stderr as text.
TEST(Buses, NoneFoundGivesTheEmptyListAndTheReasonOnStderr) {
  struct Expected {
    bool json;
    const char* out;
  };
  for (const Expected& expected : {Expected{true, "{\"buses\":[]}\n"}, Expected{false, ""}}) {
    NoBuses files;
    horalux::JsonErrors(expected.json);  // as the command's --json turns it on
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int code = horalux::ListBuses(files, expected.json);
    std::fflush(stdout);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    horalux::JsonErrors(false);
    EXPECT_EQ(code, horalux::kExitPort);
    EXPECT_EQ(out, expected.out);
    EXPECT_EQ(err.rfind("Error: no I2C bus found in /sys/class/i2c-dev", 0), 0u) << err;
  }
}

}  // namespace
