// SPDX-License-Identifier: MIT
// The explicit interface of the shared library, as a caller sees it: each
// connection keeps the back-end and the bench it was opened with, whatever
// the environment or an earlier connection did, and every failure says why
// and where. ctest runs each test in a process of its own.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "wirelink.h"
#include "wirelink_results.h"

namespace {

// Options whose texts live as long as the value.
struct Options {
  explicit Options(const char* backend = "sim") {
    WirelinkOptionsInit(&value);
    value.backend = backend;
  }
  WirelinkOptions value;
};

WirelinkFailure NewFailure() {
  WirelinkFailure failure;
  std::memset(&failure, 0x5A, sizeof failure);  // whatever the caller's memory held
  failure.size = sizeof failure;
  return failure;
}

std::string Token(const WirelinkFailure& failure) {
  return WirelinkCauseToken(static_cast<WirelinkCause>(failure.cause));
}

TEST(ExplicitApi, EachBenchFaultGivesItsCauseWhereItHappened) {
  const struct {
    const char* fault;
    bool write;
    WirelinkCause cause;
    int reg;             // of the byte that failed, -1: none
    uint32_t byteIndex;  // 0: none
    uint32_t written;    // of the six bytes from register 0x08
    const char* text;    // part of the sentence
  } cases[] = {
      {"", true, WIRELINK_CAUSE_NONE, -1, 0, 0, ""},
      {"absent", false, WIRELINK_CAUSE_ADDRESS_NOT_ACKNOWLEDGED, -1, 0, 0, "nobody acknowledged the address 0x68"},
      {"absent", true, WIRELINK_CAUSE_ADDRESS_NOT_ACKNOWLEDGED, -1, 0, 0, "; nothing was written"},
      // The chip refuses the third data byte of a transaction: register 0x0A.
      {"nack-data=3", true, WIRELINK_CAUSE_DATA_NOT_ACKNOWLEDGED, 0x0A, 3, 2,
       "the device at 0x68 did not acknowledge the data byte for register 0x0A (byte 3 of 6); registers 0x08-0x09 "
       "were written"},
      {"nack-data=1", true, WIRELINK_CAUSE_DATA_NOT_ACKNOWLEDGED, 0x08, 1, 0, "(byte 1 of 6); nothing was written"},
      {"stuck-sda", true, WIRELINK_CAUSE_BUS_HELD_LOW, -1, 0, 0, "SDA stayed low"},
      {"stuck-sda", false, WIRELINK_CAUSE_BUS_HELD_LOW, -1, 0, 0, "SDA stayed low"},
      {"port-flaky=40", false, WIRELINK_CAUSE_PORT_REQUEST_FAILED, -1, 0, 0, "could not be"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.fault) + (c.write ? " write" : " read"));
    Options options;
    options.value.simFault = c.fault;
    BusHandle bus = nullptr;
    WirelinkFailure failure = NewFailure();
    ASSERT_EQ(WirelinkOpen(&options.value, &bus, &failure), WIRELINK_SUCCESS) << failure.text;
    EXPECT_EQ(failure.cause, WIRELINK_CAUSE_NONE);
    uint8_t bytes[6] = {1, 2, 3, 4, 5, 6};
    failure = NewFailure();
    const int32_t result = c.write ? WirelinkWrite(bus, 0, 0x08, bytes, 6, nullptr, 0, &failure)
                                   : WirelinkRead(bus, 0, 0x08, bytes, 6, nullptr, 0, &failure);
    EXPECT_EQ(result, c.cause == WIRELINK_CAUSE_NONE ? WIRELINK_SUCCESS : WIRELINK_NO_ACK);
    EXPECT_EQ(failure.result, result);
    EXPECT_EQ(Token(failure), WirelinkCauseToken(c.cause)) << failure.text;
    EXPECT_NE(std::string(failure.text).find(c.text), std::string::npos) << failure.text;
    if (c.cause != WIRELINK_CAUSE_NONE) {
      EXPECT_EQ(failure.address, 0x68);
      EXPECT_EQ(failure.reg, c.reg);
      EXPECT_EQ(failure.byteIndex, c.byteIndex);
      EXPECT_EQ(failure.byteCount, 6u);
      EXPECT_EQ(failure.written, c.written);
    }
    UnInitialize(&bus);
  }
}

// Root may write anywhere, so the bench's state is made unsavable by taking
// its folder away under it: a write whose group cannot be kept is no write.
TEST(ExplicitApi, AStateThatCannotBeSavedIsAFailedWriteWithNothingWritten) {
  std::string folder = ::testing::TempDir() + "horalux_state_XXXXXX";
  ASSERT_NE(mkdtemp(folder.data()), nullptr);
  const std::string state = folder + "/chip.state";
  Options options;
  options.value.simState = state.c_str();
  BusHandle bus = nullptr;
  WirelinkFailure failure = NewFailure();
  ASSERT_EQ(WirelinkOpen(&options.value, &bus, &failure), WIRELINK_SUCCESS) << failure.text;
  const uint8_t bytes[2] = {0xA5, 0x5A};
  ASSERT_EQ(WirelinkWrite(bus, 0, 0x08, bytes, 2, nullptr, 0, &failure), WIRELINK_SUCCESS) << failure.text;
  std::filesystem::remove_all(folder);
  failure = NewFailure();
  const uint8_t changed[2] = {0x11, 0x22};  // the same bytes again would change nothing to save
  EXPECT_EQ(WirelinkWrite(bus, 0, 0x08, changed, 2, nullptr, 0, &failure), WIRELINK_NO_ACK);
  EXPECT_EQ(Token(failure), "state-not-saved") << failure.text;
  EXPECT_EQ(failure.written, 0u);
  EXPECT_NE(std::string(failure.text).find("nothing was written"), std::string::npos) << failure.text;
  UnInitialize(&bus);
}

// This machine has no parallel port: a ppdev connection after a bench
// connection fails with its own cause and never reaches the bench.
TEST(ExplicitApi, EachConnectionKeepsTheBackEndItAskedFor) {
  if (std::filesystem::exists("/proc/sys/dev/parport")) GTEST_SKIP() << "this machine has parallel ports";
  Options sim;
  BusHandle bench = nullptr;
  WirelinkFailure failure = NewFailure();
  ASSERT_EQ(WirelinkOpen(&sim.value, &bench, &failure), WIRELINK_SUCCESS) << failure.text;
  UnInitialize(&bench);

  Options ppdev("ppdev");
  BusHandle port = nullptr;
  failure = NewFailure();
  EXPECT_EQ(WirelinkOpen(&ppdev.value, &port, &failure), WIRELINK_PORT_UNAVAILABLE);
  EXPECT_EQ(port, nullptr);
  EXPECT_EQ(Token(failure), "no-such-port") << failure.text;

  // After the failed ppdev open, the bench opens again; and two benches of
  // different settings live side by side, each with its own chip.
  Options absent;
  absent.value.simFault = "absent";
  BusHandle empty = nullptr;
  ASSERT_EQ(WirelinkOpen(&sim.value, &bench, &failure), WIRELINK_SUCCESS) << failure.text;
  ASSERT_EQ(WirelinkOpen(&absent.value, &empty, &failure), WIRELINK_SUCCESS) << failure.text;
  uint8_t value = 0;
  EXPECT_EQ(WirelinkRead(bench, 0, 0, &value, 1, nullptr, 0, &failure), WIRELINK_SUCCESS) << failure.text;
  EXPECT_EQ(WirelinkRead(empty, 0, 0, &value, 1, nullptr, 0, &failure), WIRELINK_NO_ACK);
  EXPECT_EQ(Token(failure), "address-not-acknowledged");
  EXPECT_EQ(WirelinkRead(bench, 0, 0, &value, 1, nullptr, 0, &failure), WIRELINK_SUCCESS) << failure.text;
  UnInitialize(&bench);
  UnInitialize(&empty);
}

TEST(ExplicitApi, InitializeReadsTheVariablesAtEveryCall) {
  setenv("WIRELINK_BACKEND", "sim", 1);
  BusHandle bus = nullptr;
  ASSERT_EQ(Initialize(0x378, &bus), WIRELINK_SUCCESS);
  uint8_t value = 0;
  EXPECT_EQ(ReadBuffer(bus, 0, 0, &value, 1, nullptr, 0), WIRELINK_SUCCESS);
  UnInitialize(&bus);

  setenv("WIRELINK_SIM_FAULT", "absent", 1);  // a bench of other settings
  ASSERT_EQ(Initialize(0x378, &bus), WIRELINK_SUCCESS);
  EXPECT_EQ(ReadBuffer(bus, 0, 0, &value, 1, nullptr, 0), WIRELINK_NO_ACK);
  UnInitialize(&bus);

  if (!std::filesystem::exists("/proc/sys/dev/parport")) {
    setenv("WIRELINK_BACKEND", "ppdev", 1);
    EXPECT_EQ(Initialize(0x378, &bus), WIRELINK_PORT_UNAVAILABLE);
    EXPECT_EQ(bus, nullptr);
  }
  setenv("WIRELINK_BACKEND", "no-such-back-end", 1);
  EXPECT_EQ(Initialize(0x378, &bus), WIRELINK_PORT_UNAVAILABLE);
  unsetenv("WIRELINK_BACKEND");
  unsetenv("WIRELINK_SIM_FAULT");
}

TEST(ExplicitApi, OptionsThatContradictEachOtherOpenNothing) {
  const struct {
    const char* backend;
    const char* bus;
    const char* fault;
    uint32_t base;
    int32_t result;
    WirelinkCause cause;
  } cases[] = {
      {"sim", "1", nullptr, 0x378, WIRELINK_PORT_UNAVAILABLE, WIRELINK_CAUSE_BAD_OPTION},
      {"ppdev", nullptr, "absent", 0x378, WIRELINK_PORT_UNAVAILABLE, WIRELINK_CAUSE_BAD_OPTION},
      {"i2c-dev", nullptr, "absent", 0, WIRELINK_PORT_UNAVAILABLE, WIRELINK_CAUSE_BAD_OPTION},
      {"parallel", nullptr, nullptr, 0x378, WIRELINK_PORT_UNAVAILABLE, WIRELINK_CAUSE_BAD_OPTION},
      {"sim", nullptr, "not-a-fault", 0x378, WIRELINK_PORT_UNAVAILABLE, WIRELINK_CAUSE_BAD_OPTION},
      {"sim", nullptr, nullptr, 0x10, WIRELINK_BAD_ARGUMENT, WIRELINK_CAUSE_BAD_ARGUMENT},
      {"i2c-dev", "bus one", nullptr, 0, WIRELINK_PORT_UNAVAILABLE, WIRELINK_CAUSE_BAD_OPTION},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.backend) + " " + (c.bus ? c.bus : "") + " " + (c.fault ? c.fault : ""));
    Options options(c.backend);
    options.value.i2cBus = c.bus;
    options.value.simFault = c.fault;
    options.value.portBase = c.base;
    BusHandle bus = reinterpret_cast<BusHandle>(1);
    WirelinkFailure failure = NewFailure();
    EXPECT_EQ(WirelinkOpen(&options.value, &bus, &failure), c.result);
    EXPECT_EQ(bus, nullptr);
    EXPECT_EQ(Token(failure), WirelinkCauseToken(c.cause)) << failure.text;
    EXPECT_GT(std::strlen(failure.text), 10u);
  }
  BusHandle bus = nullptr;
  EXPECT_EQ(WirelinkOpen(nullptr, &bus, nullptr), WIRELINK_BAD_ARGUMENT);
  Options options;
  EXPECT_EQ(WirelinkOpen(&options.value, nullptr, nullptr), WIRELINK_BAD_ARGUMENT);
}

// A caller built against a shorter structure gets only what fits; size 0
// and a null structure get nothing, and the call still works.
TEST(ExplicitApi, TheFailureIsFilledOnlyAsFarAsTheCallersSizeReaches) {
  Options options;
  options.value.simFault = "absent";
  BusHandle bus = nullptr;
  ASSERT_EQ(WirelinkOpen(&options.value, &bus, nullptr), WIRELINK_SUCCESS);
  uint8_t value = 0;
  WirelinkFailure failure = NewFailure();
  failure.size = offsetof(WirelinkFailure, result) + sizeof failure.result;
  EXPECT_EQ(WirelinkRead(bus, 0, 0, &value, 1, nullptr, 0, &failure), WIRELINK_NO_ACK);
  EXPECT_EQ(Token(failure), "address-not-acknowledged");
  EXPECT_EQ(failure.result, WIRELINK_NO_ACK);
  EXPECT_EQ(failure.systemError, 0x5A5A5A5A) << "written past the caller's size";
  failure = NewFailure();
  failure.size = 0;
  EXPECT_EQ(WirelinkRead(bus, 0, 0, &value, 1, nullptr, 0, &failure), WIRELINK_NO_ACK);
  EXPECT_EQ(failure.cause, 0x5A5A5A5A);
  UnInitialize(&bus);

  // An options structure from an older caller: what it lacks is defaulted.
  Options shorter;
  shorter.value.size = offsetof(WirelinkOptions, simSubAddress);
  shorter.value.simFault = "absent";  // beyond its size: not seen
  ASSERT_EQ(WirelinkOpen(&shorter.value, &bus, nullptr), WIRELINK_SUCCESS);
  EXPECT_EQ(WirelinkRead(bus, 0, 0, &value, 1, nullptr, 0, nullptr), WIRELINK_SUCCESS) << "the fault was seen";
  UnInitialize(&bus);
}

}  // namespace
