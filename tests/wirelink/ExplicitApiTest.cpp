// SPDX-License-Identifier: MIT
// The explicit interface of the shared library, as a caller sees it: each
// connection keeps the back-end and the bench it was opened with, whatever
// the environment or an earlier connection did, and every failure says why
// and where. ctest runs each test in a process of its own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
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

// A disk that takes no more (a file size limit, its signal ignored as the
// programs do): the bench's save fails, and what the failure counts as
// written is what the state file holds, and what the chip then reads back.
// Whether a file was kept before or not, the write keeps nothing.
TEST(ExplicitApi, AWriteTheBenchCouldNotSaveCountsNothingWritten) {
  for (const bool keptBefore : {false, true}) {
    SCOPED_TRACE(keptBefore ? "a state kept before" : "no state file yet");
    std::string folder = ::testing::TempDir() + "horalux_full_XXXXXX";
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    const std::string state = folder + "/chip.state";
    int channel[2];
    ASSERT_EQ(::pipe(channel), 0);
    const pid_t child = ::fork();
    if (child == 0) {
      Options options;
      options.value.simState = state.c_str();
      BusHandle bus = nullptr;
      WirelinkFailure failure = NewFailure();
      if (WirelinkOpen(&options.value, &bus, &failure) != WIRELINK_SUCCESS) ::_exit(10);
      const uint8_t kept[6] = {0x77, 0x77, 0x77, 0x77, 0x77, 0x77};
      if (keptBefore && WirelinkWrite(bus, 0, 0x08, kept, 6, nullptr, 0, &failure) != WIRELINK_SUCCESS) ::_exit(11);
      ::signal(SIGXFSZ, SIG_IGN);
      const rlimit none{0, RLIM_INFINITY};
      if (::setrlimit(RLIMIT_FSIZE, &none) != 0) ::_exit(12);
      const uint8_t bytes[6] = {1, 2, 3, 4, 5, 6};
      failure = NewFailure();
      const int32_t result = WirelinkWrite(bus, 0, 0x08, bytes, 6, nullptr, 0, &failure);
      uint8_t back[6] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
      const int32_t read = WirelinkRead(bus, 0, 0x08, back, 6, nullptr, 0, nullptr);
      char report[400];
      const int length = std::snprintf(report, sizeof report, "%d %d %u %02x%02x%02x%02x%02x%02x %s|%s", result,
                                       static_cast<int>(read), failure.written, back[0], back[1], back[2], back[3],
                                       back[4], back[5], Token(failure).c_str(), failure.text);
      ::_exit(::write(channel[1], report, static_cast<size_t>(length)) == length ? 0 : 13);
    }
    ::close(channel[1]);
    std::string report;
    char buffer[512];
    for (ssize_t size; (size = ::read(channel[0], buffer, sizeof buffer)) > 0;) report.append(buffer, size);
    ::close(channel[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::istringstream fields(report);
    int result = 0;
    int read = 0;
    unsigned written = 99;
    std::string back;
    std::string rest;
    fields >> result >> read >> written >> back;
    std::getline(fields, rest);
    EXPECT_EQ(result, WIRELINK_NO_ACK) << rest;
    EXPECT_NE(rest.find("state-not-saved"), std::string::npos) << rest;
    EXPECT_EQ(written, 0u) << rest;
    EXPECT_NE(rest.find("nothing was written"), std::string::npos) << rest;
    EXPECT_EQ(read, WIRELINK_SUCCESS);
    const std::string ram = keptBefore ? "777777777777" : "000000000000";  // a fresh chip's RAM is zero
    EXPECT_EQ(back, ram) << "the chip keeps what the file keeps";
    std::ifstream file(state);
    std::stringstream text;
    text << file.rdbuf();
    if (keptBefore) {
      EXPECT_NE(text.str().find("\nram " + ram), std::string::npos) << text.str();
    } else {
      EXPECT_FALSE(file.is_open()) << text.str();
    }
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    EXPECT_EQ(names.size(), keptBefore ? 1u : 0u) << "no temporary file is left";
    std::filesystem::remove_all(folder);
  }
}

// A caller started with standard input, output and error closed: neither the
// trace, the state file, its folder's lock nor a save's temporary file takes
// their numbers, so nothing the caller prints later lands in them.
TEST(ExplicitApi, TheBenchsFilesTakeNoStandardDescriptor) {
  std::string folder = ::testing::TempDir() + "horalux_fds_XXXXXX";
  ASSERT_NE(mkdtemp(folder.data()), nullptr);
  const std::string state = folder + "/chip.state";
  const std::string trace = folder + "/bus.vcd";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(0);
    ::close(1);
    ::close(2);
    Options options;
    options.value.simState = state.c_str();
    options.value.simTrace = trace.c_str();
    BusHandle bus = nullptr;
    WirelinkFailure failure = NewFailure();
    if (WirelinkOpen(&options.value, &bus, &failure) != WIRELINK_SUCCESS) ::_exit(10);
    const uint8_t bytes[2] = {0x12, 0x34};
    if (WirelinkWrite(bus, 0, 0x08, bytes, 2, nullptr, 0, &failure) != WIRELINK_SUCCESS) ::_exit(11);
    for (int fd = 0; fd <= 2; ++fd) {
      if (::fcntl(fd, F_GETFD) >= 0) ::_exit(fd + 1);
    }
    UnInitialize(&bus);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1-3: descriptor 0-2 was taken; 10-11: the open or write failed";
  std::filesystem::remove_all(folder);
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
