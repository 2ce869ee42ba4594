// The eight exports of the real shared library, with arguments a caller may
// get wrong and with ports that cannot be opened.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "wirelink.h"

namespace {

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
  unsetenv("WIRELINK_BACKEND");
  BusHandle handle = kGarbage;
  EXPECT_EQ(Initialize(0x378, &handle), WIRELINK_PORT_UNAVAILABLE);
  EXPECT_EQ(handle, nullptr);
}

TEST(Exports, UnknownBackendGivesUnavailable) {
  setenv("WIRELINK_BACKEND", "parallel-magic", 1);
  BusHandle handle = kGarbage;
  EXPECT_EQ(Initialize(0x378, &handle), WIRELINK_PORT_UNAVAILABLE);
  EXPECT_EQ(handle, nullptr);
  unsetenv("WIRELINK_BACKEND");
}

}  // namespace
