// The back-end table as the library and the front ends read it.
#include <gtest/gtest.h>

#include <string>

#include "Backends.h"
#include "I2cBusPath.h"

namespace {

using discovery::Backend;

// Unset and empty both select ppdev, but a wrong name yields null instead of falling back to it:
// case and a trailing blank count.
TEST(Backends, AVariableChoosesByExactNameAndDefaultsWhenUnset) {
  const struct {
    const char* value;
    bool known;
    // Compared only in rows where known is true; elsewhere it is a filler.
    Backend backend;
  } cases[] = {
      {nullptr, true, Backend::kPpdev},     {"", true, Backend::kPpdev},      {"ppdev", true, Backend::kPpdev},
      {"devport", true, Backend::kDevPort}, {"sim", true, Backend::kSim},     {"i2c-dev", true, Backend::kI2cDev},
      {"PPDEV", false, Backend::kPpdev},    {"sim ", false, Backend::kPpdev}, {"lpt9", false, Backend::kPpdev},
  };
  for (const auto& c : cases) {
    const char* shown = c.value != nullptr ? c.value : "(unset)";
    const discovery::BackendInfo* chosen = discovery::BackendInForce(c.value);
    // A mismatch ends the whole test here, so later rows do not run.
    ASSERT_EQ(chosen != nullptr, c.known) << shown;
    if (chosen != nullptr) {
      EXPECT_EQ(chosen->backend, c.backend) << shown;
    }
  }
  // A name given on purpose is never the empty one.
  EXPECT_EQ(discovery::FindBackend(""), nullptr);
  EXPECT_EQ(discovery::FindBackend("sim")->backend, Backend::kSim);
}

TEST(Backends, EveryBackendHasOneNameAndOnlyI2cDevNoParallelPort) {
  for (const discovery::BackendInfo& info : discovery::kBackends) {
    // Compares addresses, so two entries sharing a name would fail for one of them. The loop must
    // bind by reference, since a copy would have another address.
    EXPECT_EQ(discovery::FindBackend(info.name), &info);
    EXPECT_STREQ(discovery::BackendName(info.backend), info.name);
    EXPECT_EQ(info.parallelPort, info.backend != Backend::kI2cDev) << info.name;
  }
}

// True leaves out i2c-dev, the one without a parallel port. A separator passed in also replaces
// the final "or".
TEST(Backends, NamesForMessages) {
  EXPECT_EQ(discovery::BackendNames(false), "ppdev, devport, sim or i2c-dev");
  EXPECT_EQ(discovery::BackendNames(true), "ppdev, devport or sim");
  EXPECT_EQ(discovery::BackendNames(true, ", "), "ppdev, devport, sim");
}

// An empty path means the name was refused. Digits lose their leading zeros, so 012 gives i2c-12
// and 00 gives i2c-0; nine digits pass and ten do not. A full /dev/i2c- path comes back unchanged,
// even with a suffix that is no number.
TEST(I2cBus, BusNamesBecomeDevicePaths) {
  const std::pair<const char*, const char*> cases[] = {
      {"1", "/dev/i2c-1"},
      {"012", "/dev/i2c-12"},
      {"/dev/i2c-3", "/dev/i2c-3"},
      {"", ""},
      {"i2c-1", ""},
      {"../dev/i2c-1", ""},
      {"1a", ""},
      {"+1", ""},
      {"1234567890", ""},
      {"/dev/i2c-usb", "/dev/i2c-usb"},
      {"0", "/dev/i2c-0"},
      {"00", "/dev/i2c-0"},
      {"123456789", "/dev/i2c-123456789"},
      {"0x1", ""},
      {"-1", ""},
      {" 1", ""},
      {"dev/i2c-1", ""},
  };
  for (const auto& [named, path] : cases) EXPECT_EQ(discovery::I2cBusPath(named), path) << named;
}

}  // namespace
