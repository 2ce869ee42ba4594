// The eight exports of the real shared library, with arguments a caller may
// get wrong and with ports that cannot be opened.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "wirelink.h"

namespace {

// Gives kGarbage a real address that is no handle of the library. A handle preset to kGarbage is
// non-null, so finding nullptr after a refused Initialize proves that the call cleared it.
int garbageTarget = 0;
BusHandle const kGarbage = &garbageTarget;

TEST(Exports, InitializeRefusesBaseZeroAndNullHandleAddress) {
  for (const uint32_t base : {0x0u, 0x10000u, 0xFFFF0000u}) {  // only the low 16 bits count
    BusHandle handle = kGarbage;
    EXPECT_EQ(Initialize(base, &handle), WIRELINK_BAD_ARGUMENT) << std::hex << base;
    EXPECT_EQ(handle, nullptr);
  }
  EXPECT_EQ(Initialize(0x378, nullptr), WIRELINK_BAD_ARGUMENT);
}

// No parallel port lives below 0x100, and above 0xFFFD a port's registers
// would wrap to port 0: refused on every back-end before anything is opened.
TEST(Exports, InitializeRefusesBasesOutsideTheUsableRange) {
  for (const char* backend : {"ppdev", "devport", "sim", "i2c-dev"}) {
    setenv("WIRELINK_BACKEND", backend, 1);
    setenv("WIRELINK_SIM_PORT", "FFFD", 1);
    setenv("WIRELINK_I2C_BUS", "/nonexistent/i2c-99", 1);
    // 0xFF and 0xFFFE lie just outside the accepted ends, 0x100 and 0xFFFD. 0x1FFFF keeps 0xFFFF
    // in its low 16 bits, so it is refused as too high.
    for (const uint32_t base : {0x1u, 0x80u, 0xFFu, 0xFFFEu, 0xFFFFu, 0x1FFFFu}) {
      BusHandle handle = kGarbage;
      EXPECT_EQ(Initialize(base, &handle), WIRELINK_BAD_ARGUMENT) << backend << " 0x" << std::hex << base;
      EXPECT_EQ(handle, nullptr);
    }
  }
  // The environment belongs to the whole process, so a value left here would reach any later test
  // run in it. The checks above are EXPECTs, which do not return early, so a failure still gets
  // here.
  unsetenv("WIRELINK_BACKEND");
  unsetenv("WIRELINK_SIM_PORT");
  unsetenv("WIRELINK_I2C_BUS");
}

// Handles the library did not give out, or no longer holds: refused, never
// followed.
TEST(Exports, ForeignHandlesAreRefused) {
  uint8_t byte = 0x5A;
  uint16_t word = 0x5A5A;
  uint8_t buffer[2] = {1, 2};
  // Two of these point at live variables, where a stray write would go unnoticed but for the
  // checks after the loop. The values 1 and all ones are not usable addresses, so following them
  // would most likely crash.
  for (const BusHandle handle : {kGarbage, reinterpret_cast<BusHandle>(uintptr_t{1}),
                                 reinterpret_cast<BusHandle>(~uintptr_t{0}), reinterpret_cast<BusHandle>(&byte)}) {
    EXPECT_EQ(SendByte(handle, 0, 8, 1), WIRELINK_BAD_ARGUMENT);
    EXPECT_EQ(ReadByte(handle, 0, 8, &byte), WIRELINK_BAD_ARGUMENT);
    EXPECT_EQ(SendWord(handle, 0, 8, 1), WIRELINK_BAD_ARGUMENT);
    EXPECT_EQ(ReadWord(handle, 0, 8, &word), WIRELINK_BAD_ARGUMENT);
    EXPECT_EQ(SendBuffer(handle, 0, 8, buffer, 2, nullptr, 0), WIRELINK_BAD_ARGUMENT);
    EXPECT_EQ(ReadBuffer(handle, 0, 8, buffer, 2, nullptr, 0), WIRELINK_BAD_ARGUMENT);
    // UnInitialize takes the handle's address and sets it to null, even for a foreign handle; the
    // loop variable is const, hence the copy.
    BusHandle copy = handle;
    UnInitialize(&copy);
    EXPECT_EQ(copy, nullptr);
  }
  EXPECT_EQ(byte, 0x5A);
  EXPECT_EQ(word, 0x5A5A);
  EXPECT_EQ(garbageTarget, 0);
}

TEST(Exports, TransfersWithNullHandleAreRefused) {
  uint8_t byte = 0x5A;
  uint16_t word = 0x5A5A;
  uint8_t buffer[2] = {1, 2};
  EXPECT_EQ(SendByte(nullptr, 0, 0, 1), WIRELINK_BAD_ARGUMENT);
  EXPECT_EQ(ReadByte(nullptr, 0, 0, &byte), WIRELINK_BAD_ARGUMENT);
  EXPECT_EQ(SendWord(nullptr, 0, 0, 1), WIRELINK_BAD_ARGUMENT);
  EXPECT_EQ(ReadWord(nullptr, 0, 0, &word), WIRELINK_BAD_ARGUMENT);
  EXPECT_EQ(SendBuffer(nullptr, 0, 0, buffer, 2, nullptr, 0), WIRELINK_BAD_ARGUMENT);
  EXPECT_EQ(ReadBuffer(nullptr, 0, 0, buffer, 2, nullptr, 0), WIRELINK_BAD_ARGUMENT);
  EXPECT_EQ(byte, 0x5A);
  EXPECT_EQ(word, 0x5A5A);
}

TEST(Exports, UnInitializeOfNothingIsHarmless) {
  UnInitialize(nullptr);
  BusHandle handle = nullptr;
  UnInitialize(&handle);
  UnInitialize(&handle);
  EXPECT_EQ(handle, nullptr);
}

TEST(Exports, NoParallelPortGivesUnavailable) {
  if (std::filesystem::exists("/dev/parport0")) {
    GTEST_SKIP() << "this machine has a parallel port";
  }
  // An inherited "sim" would let the open succeed; unset, the call falls to the default back-end.
  unsetenv("WIRELINK_BACKEND");
  BusHandle handle = kGarbage;
  EXPECT_EQ(Initialize(0x378, &handle), WIRELINK_PORT_UNAVAILABLE);
  EXPECT_EQ(handle, nullptr);
}

TEST(Exports, UnknownBackendGivesUnavailable) {
  setenv("WIRELINK_BACKEND", "parallel-magic", 1);
  BusHandle handle = kGarbage;
  // 0x378 is a valid base, so the refusal comes from the name alone and is not
  // WIRELINK_BAD_ARGUMENT.
  EXPECT_EQ(Initialize(0x378, &handle), WIRELINK_PORT_UNAVAILABLE);
  EXPECT_EQ(handle, nullptr);
  unsetenv("WIRELINK_BACKEND");
}

}  // namespace
