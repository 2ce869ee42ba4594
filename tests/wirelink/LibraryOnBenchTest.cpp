// The real shared library on the simulated bench, through its exports only.
// Each test runs in a process of its own, so the bench is made afresh from
// the variables a test sets before its first Initialize.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <cctype>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "wirelink.h"

namespace {

class LibraryOnBench : public ::testing::Test {
 protected:
  static void UseBench(const char* faults = "", const char* chipPort = "378") {
    setenv("WIRELINK_BACKEND", "sim", 1);
    setenv("WIRELINK_SIM_FAULT", faults, 1);
    setenv("WIRELINK_SIM_PORT", chipPort, 1);
    unsetenv("WIRELINK_SIM_STATE");
    unsetenv("WIRELINK_SIM_TRACE");
    unsetenv("WIRELINK_SIM_SUBADDRESS");
  }

  void Open(uint32_t base = 0x378) {
    ASSERT_EQ(Initialize(base, &bus), WIRELINK_SUCCESS);
    ASSERT_NE(bus, nullptr);
  }

  void TearDown() override { UnInitialize(&bus); }

  BusHandle bus = nullptr;
};

TEST_F(LibraryOnBench, BytesWordsAndBuffersRoundTrip) {
  UseBench();
  Open();
  ASSERT_EQ(SendByte(bus, 0, 8, 0x1A5), WIRELINK_SUCCESS);  // only the low byte counts
  uint8_t byte = 0;
  ASSERT_EQ(ReadByte(bus, 0, 8, &byte), WIRELINK_SUCCESS);
  EXPECT_EQ(byte, 0xA5);

  ASSERT_EQ(SendWord(bus, 0, 10, 0x1234), WIRELINK_SUCCESS);  // low byte first
  uint8_t pair[2] = {};
  ASSERT_EQ(ReadBuffer(bus, 0, 10, pair, 2, nullptr, 0), WIRELINK_SUCCESS);
  EXPECT_EQ(pair[0], 0x34);
  EXPECT_EQ(pair[1], 0x12);
  uint16_t word = 0;
  ASSERT_EQ(ReadWord(bus, 0, 10, &word), WIRELINK_SUCCESS);  // first byte high
  EXPECT_EQ(word, 0x3412);

  std::vector<uint8_t> ram(56);
  for (size_t i = 0; i < ram.size(); ++i) ram[i] = static_cast<uint8_t>(0xC0 ^ (i * 7));
  ASSERT_EQ(SendBuffer(bus, 0, 8, ram.data(), 56, nullptr, 0), WIRELINK_SUCCESS);
  std::vector<uint8_t> back(56, 0);
  ASSERT_EQ(ReadBuffer(bus, 0, 8, back.data(), 56, nullptr, 0), WIRELINK_SUCCESS);
  EXPECT_EQ(back, ram);
}

TEST_F(LibraryOnBench, WholeChipReadsATickingClockAndPlausibleSensors) {
  UseBench();
  Open();
  uint8_t first[70] = {};
  ASSERT_EQ(ReadBuffer(bus, 0, 0, first, 70, nullptr, 0), WIRELINK_SUCCESS);
  const int temperature = first[64] * 256 + first[65];
  EXPECT_NEAR(temperature, 2500, 300);
  EXPECT_LE(first[5], 0x12);  // BCD month
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  uint8_t second[70] = {};
  ASSERT_EQ(ReadBuffer(bus, 0, 0, second, 70, nullptr, 0), WIRELINK_SUCCESS);
  EXPECT_NE(first[0], second[0]) << "the seconds register moves on";
}

TEST_F(LibraryOnBench, EmptyTransfersSucceedAndNullBuffersAreRefused) {
  UseBench();
  Open();
  EXPECT_EQ(SendBuffer(bus, 0, 0, nullptr, 0, nullptr, 0), WIRELINK_SUCCESS);
  EXPECT_EQ(ReadBuffer(bus, 0, 0, nullptr, 0, nullptr, 0), WIRELINK_SUCCESS);
  EXPECT_EQ(SendBuffer(bus, 0, 0, nullptr, 1, nullptr, 0), WIRELINK_BAD_ARGUMENT);
  EXPECT_EQ(ReadBuffer(bus, 0, 0, nullptr, 1, nullptr, 0), WIRELINK_BAD_ARGUMENT);
  EXPECT_EQ(ReadByte(bus, 0, 0, nullptr), WIRELINK_BAD_ARGUMENT);
  EXPECT_EQ(ReadWord(bus, 0, 0, nullptr), WIRELINK_BAD_ARGUMENT);
}

TEST_F(LibraryOnBench, TwoHandlesShareTheBench) {
  UseBench();
  Open();
  BusHandle other = nullptr;
  ASSERT_EQ(Initialize(0x378, &other), WIRELINK_SUCCESS);
  EXPECT_NE(other, bus);
  ASSERT_EQ(SendByte(bus, 0, 20, 0x5C), WIRELINK_SUCCESS);
  uint8_t byte = 0;
  ASSERT_EQ(ReadByte(other, 0, 20, &byte), WIRELINK_SUCCESS);
  EXPECT_EQ(byte, 0x5C);
  UnInitialize(&other);
  ASSERT_EQ(ReadByte(bus, 0, 20, &byte), WIRELINK_SUCCESS);  // the first still works
}

TEST_F(LibraryOnBench, PortsWithoutTheChipAndAddressesWithoutAPort) {
  UseBench();
  Open(0x3BC);  // a port with an empty bus opens, but nobody answers
  uint8_t byte = 0x77;
  EXPECT_EQ(ReadByte(bus, 0, 0, &byte), WIRELINK_NO_ACK);
  EXPECT_EQ(byte, 0x77);
  BusHandle none = nullptr;
  EXPECT_EQ(Initialize(0x2F8, &none), WIRELINK_PORT_UNAVAILABLE);
  EXPECT_EQ(none, nullptr);
}

// A PCI Express card's port at a base of its own: the bench adds it, with the
// chip on its bus; the legacy ports stay, empty.
TEST_F(LibraryOnBench, AChipOnACardAtAnyBase) {
  UseBench("", "E010");
  Open(0xE010);
  uint8_t image[70] = {};
  ASSERT_EQ(ReadBuffer(bus, 0, 0, image, 70, nullptr, 0), WIRELINK_SUCCESS);
  EXPECT_GE(image[4], 0x01) << "day of month counts from 1";
  BusHandle legacy = nullptr;
  ASSERT_EQ(Initialize(0x378, &legacy), WIRELINK_SUCCESS);
  uint8_t byte = 0x77;
  EXPECT_EQ(ReadByte(legacy, 0, 0, &byte), WIRELINK_NO_ACK);
  UnInitialize(&legacy);
  BusHandle none = nullptr;
  EXPECT_EQ(Initialize(0xD010, &none), WIRELINK_PORT_UNAVAILABLE);
}

TEST_F(LibraryOnBench, WrongSubAddressIsNotAcknowledged) {
  UseBench();
  Open();
  uint8_t byte = 0x77;
  EXPECT_EQ(ReadByte(bus, 1, 0, &byte), WIRELINK_NO_ACK);
  EXPECT_EQ(byte, 0x77);
}

TEST_F(LibraryOnBench, MalformedBenchSettingsFailTheOpen) {
  UseBench("nack-data=zero");
  BusHandle none = nullptr;
  EXPECT_EQ(Initialize(0x378, &none), WIRELINK_PORT_UNAVAILABLE);
  EXPECT_EQ(none, nullptr);
}

// Faults of the chip as the exports report them.
struct FaultCase {
  const char* faults;
  int32_t writeResult;            // SendBuffer of three bytes at 8
  int32_t readResult;             // ReadBuffer of three bytes at 8
  std::array<uint8_t, 3> buffer;  // afterwards; 0x99 where nothing was stored
};

class FaultyChip : public LibraryOnBench, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(FaultyChip, GivesTheExpectedCodes) {
  const FaultCase& fault = GetParam();
  UseBench(fault.faults);
  Open();
  const uint8_t data[3] = {0x11, 0x22, 0x33};
  EXPECT_EQ(SendBuffer(bus, 0, 8, data, 3, nullptr, 0), fault.writeResult);
  std::array<uint8_t, 3> read = {0x99, 0x99, 0x99};
  EXPECT_EQ(ReadBuffer(bus, 0, 8, read.data(), 3, nullptr, 0), fault.readResult);
  EXPECT_EQ(read, fault.buffer);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultyChip,
    ::testing::Values(FaultCase{"absent", WIRELINK_NO_ACK, WIRELINK_NO_ACK, {0x99, 0x99, 0x99}},
                      FaultCase{"nack-addr", WIRELINK_NO_ACK, WIRELINK_NO_ACK, {0x99, 0x99, 0x99}},
                      FaultCase{"nack-data=2", WIRELINK_NO_ACK, WIRELINK_SUCCESS, {0x11, 0, 0}},
                      // SDA held for good: nothing can acknowledge.
                      FaultCase{"stuck-sda", WIRELINK_NO_ACK, WIRELINK_NO_ACK, {0x99, 0x99, 0x99}},
                      // SDA held until clocked free: the first transfer clears it.
                      FaultCase{"interrupted-read", WIRELINK_SUCCESS, WIRELINK_SUCCESS, {0x11, 0x22, 0x33}}),
    [](const ::testing::TestParamInfo<FaultCase>& info) {
      std::string name;
      for (const char* c = info.param.faults; *c != '\0'; ++c) {
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
      }
      return name;
    });

TEST_F(LibraryOnBench, NackedDataByteKeepsTheBytesBeforeIt) {
  UseBench("nack-data=2");
  Open();
  const uint8_t data[3] = {0x11, 0x22, 0x33};
  EXPECT_EQ(SendBuffer(bus, 0, 8, data, 3, nullptr, 0), WIRELINK_NO_ACK);
  uint8_t read[3] = {};
  ASSERT_EQ(ReadBuffer(bus, 0, 8, read, 3, nullptr, 0), WIRELINK_SUCCESS);
  EXPECT_EQ(read[0], 0x11);
  EXPECT_EQ(read[1], 0x00);
  EXPECT_EQ(read[2], 0x00);
}

TEST_F(LibraryOnBench, FlakyChipFailsEveryKthTransaction) {
  UseBench("flaky=3");
  // Initialize sends only STOPs, so the transactions below are counted from 1.
  Open();
  std::vector<int32_t> results;
  for (int i = 0; i < 6; ++i) {
    uint8_t byte = 0;
    results.push_back(ReadByte(bus, 0, 8, &byte));
  }
  EXPECT_EQ(results, (std::vector<int32_t>{0, 0, -1, 0, 0, -1}));
}

}  // namespace
