// The real shared library on the simulated bench, through its exports only.
// Each test runs in a process of its own, so the bench is made afresh from
// the variables a test sets before its first Initialize.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "wirelink.h"

namespace {

class LibraryOnBench : public ::testing::Test {
 protected:
  static std::string TempFolder() {
    std::string pattern = ::testing::TempDir() + "horalux_lib_XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp";
    return pattern;
  }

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

// A handle kept after UnInitialize, or a copy of one, is refused and touches
// no line, also once its slot serves a new connection.
TEST_F(LibraryOnBench, StaleHandlesAreRefusedAndTouchNothing) {
  UseBench();
  Open();
  ASSERT_EQ(SendByte(bus, 0, 30, 0x11), WIRELINK_SUCCESS);
  BusHandle copy = bus;
  UnInitialize(&bus);
  EXPECT_EQ(SendByte(copy, 0, 30, 0x22), WIRELINK_BAD_ARGUMENT);
  Open();  // the freed slot again
  for (int round = 0; round < 2; ++round) {
    uint8_t byte = 0x77;
    EXPECT_EQ(SendByte(copy, 0, 30, 0x33), WIRELINK_BAD_ARGUMENT);
    EXPECT_EQ(SendWord(copy, 0, 30, 0x3333), WIRELINK_BAD_ARGUMENT);
    const uint8_t data[2] = {0x44, 0x44};
    EXPECT_EQ(SendBuffer(copy, 0, 30, data, 2, nullptr, 0), WIRELINK_BAD_ARGUMENT);
    EXPECT_EQ(ReadByte(copy, 0, 30, &byte), WIRELINK_BAD_ARGUMENT);
    EXPECT_EQ(byte, 0x77);
    BusHandle again = copy;
    UnInitialize(&again);  // closes nothing
    ASSERT_EQ(ReadByte(bus, 0, 30, &byte), WIRELINK_SUCCESS) << "the new connection is still open";
    EXPECT_EQ(byte, 0x11);
  }
  EXPECT_NE(copy, bus);
}

// A progress callback that calls into its own port is refused instead of
// waiting for itself; the transfer it was called from goes on.
int32_t g_nestedResult = 0;
BusHandle g_nestedBus = nullptr;
void WIRELINK_CALL CallBackIn(uint32_t, uint32_t, int32_t) {
  uint8_t byte = 0;
  g_nestedResult = ReadByte(g_nestedBus, 0, 8, &byte);
}

TEST_F(LibraryOnBench, ACallbackCallingItsOwnPortIsRefused) {
  UseBench();
  Open();
  g_nestedBus = bus;
  const uint8_t data[2] = {0x12, 0x34};
  EXPECT_EQ(SendBuffer(bus, 0, 8, data, 2, CallBackIn, 0), WIRELINK_SUCCESS);
  EXPECT_EQ(g_nestedResult, WIRELINK_BAD_ARGUMENT);
  uint8_t back[2] = {};
  ASSERT_EQ(ReadBuffer(bus, 0, 8, back, 2, nullptr, 0), WIRELINK_SUCCESS);
  EXPECT_EQ(back[0], 0x12);
  EXPECT_EQ(back[1], 0x34);
}

// Closing its own port from inside a progress callback is refused like any
// other call into that port: the variable keeps the handle, which still
// works, and the caller closes it afterwards.
BusHandle g_closedFromCallback = nullptr;
void WIRELINK_CALL CloseFromCallback(uint32_t, uint32_t, int32_t) { UnInitialize(&g_closedFromCallback); }

TEST_F(LibraryOnBench, ACallbackClosingItsOwnPortChangesNothing) {
  UseBench();
  Open();
  g_closedFromCallback = bus;
  const uint8_t data[2] = {0x56, 0x78};
  WirelinkFailure failure{};
  failure.size = sizeof failure;
  EXPECT_EQ(WirelinkWrite(bus, 0, 8, data, 2, CloseFromCallback, 0, &failure), WIRELINK_SUCCESS) << failure.text;
  EXPECT_EQ(failure.cause, WIRELINK_CAUSE_NONE) << "the refusal is the callback's, not the transfer's";
  EXPECT_EQ(g_closedFromCallback, bus);
  uint8_t back[2] = {};
  ASSERT_EQ(ReadBuffer(g_closedFromCallback, 0, 8, back, 2, nullptr, 0), WIRELINK_SUCCESS);
  EXPECT_EQ(back[1], 0x78);
  // Closed from outside the callback, the port is free again: the last close
  // of a bench connection is when the trace is completed and the state saved.
  UnInitialize(&g_closedFromCallback);
  EXPECT_EQ(g_closedFromCallback, nullptr);
  uint8_t byte = 0;
  EXPECT_EQ(ReadByte(bus, 0, 8, &byte), WIRELINK_BAD_ARGUMENT);
  bus = nullptr;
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

// The RAM a state file keeps, register 8 first; empty when it has none.
std::vector<uint8_t> SavedRam(const std::string& path) {
  std::ifstream file(path);
  std::string line;
  while (std::getline(file, line)) {
    if (line.rfind("ram ", 0) != 0) continue;
    std::vector<uint8_t> ram;
    for (size_t i = 4; i + 1 < line.size(); i += 2) {
      ram.push_back(static_cast<uint8_t>(std::stoul(line.substr(i, 2), nullptr, 16)));
    }
    return ram;
  }
  return {};
}

// Two processes on one state file, each writing a register of its own in a
// loop: every write either of them saw acknowledged is in the file at the
// end, and in the chip the next process starts.
TEST_F(LibraryOnBench, TwoProcessesOnOneStateFileKeepEachOthersWrites) {
  const std::string folder = TempFolder();
  const std::string state = folder + "/chip.state";
  UseBench();
  setenv("WIRELINK_SIM_STATE", state.c_str(), 1);
  constexpr int kRounds = 40;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  const int reg = child == 0 ? 9 : 8;
  BusHandle mine = nullptr;
  int lastAcknowledged = -1;
  if (Initialize(0x378, &mine) == WIRELINK_SUCCESS) {
    for (int round = 1; round <= kRounds; ++round) {
      if (SendByte(mine, 0, reg, static_cast<uint32_t>(round)) == WIRELINK_SUCCESS) lastAcknowledged = round;
    }
    UnInitialize(&mine);
  }
  if (child == 0) _exit(lastAcknowledged == kRounds ? 0 : 1);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other process's writes were acknowledged";
  ASSERT_EQ(lastAcknowledged, kRounds);
  const std::vector<uint8_t> ram = SavedRam(state);
  ASSERT_EQ(ram.size(), 56u);
  EXPECT_EQ(ram[0], kRounds) << "register 8, this process's";
  EXPECT_EQ(ram[1], kRounds) << "register 9, the other process's";
  std::filesystem::remove_all(folder);
}

// A save that fails (here the file-size limit) fails the write that needed
// it, says which file under WIRELINK_DEBUG, and the chip keeps what the file
// keeps.
TEST_F(LibraryOnBench, AWriteThatCannotBeSavedFails) {
  const std::string folder = TempFolder();
  const std::string state = folder + "/chip.state";
  UseBench();
  setenv("WIRELINK_SIM_STATE", state.c_str(), 1);
  Open();
  ASSERT_EQ(SendByte(bus, 0, 8, 0x11), WIRELINK_SUCCESS);
  ASSERT_EQ(SavedRam(state).at(0), 0x11);

  signal(SIGXFSZ, SIG_IGN);
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
  const rlimit small{16, limit.rlim_max};
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  // stderr into a pipe: the limit would cut a file short.
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  const int savedStderr = dup(2);
  dup2(pipeEnds[1], 2);
  setenv("WIRELINK_DEBUG", "1", 1);
  const int32_t result = SendByte(bus, 0, 8, 0x22);
  unsetenv("WIRELINK_DEBUG");
  dup2(savedStderr, 2);
  close(savedStderr);
  close(pipeEnds[1]);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  std::string said;
  char chunk[256];
  for (ssize_t got; (got = read(pipeEnds[0], chunk, sizeof chunk)) > 0;) said.append(chunk, static_cast<size_t>(got));
  close(pipeEnds[0]);
  EXPECT_EQ(result, WIRELINK_NO_ACK);
  EXPECT_NE(said.find(state), std::string::npos) << said;
  uint8_t byte = 0;
  ASSERT_EQ(ReadByte(bus, 0, 8, &byte), WIRELINK_SUCCESS);
  EXPECT_EQ(byte, 0x11) << "the chip keeps what was saved";
  EXPECT_EQ(SavedRam(state).at(0), 0x11);
  UnInitialize(&bus);
  std::filesystem::remove_all(folder);
}

// The trace is opened as the state file is: a FIFO is not waited on, a link
// is not followed (its target keeps its content), a folder is refused.
TEST_F(LibraryOnBench, ATraceThatIsNoRegularFileIsRefused) {
  const std::string folder = TempFolder();
  ASSERT_EQ(mkfifo((folder + "/fifo").c_str(), 0600), 0);
  std::ofstream(folder + "/precious") << "keep me\n";
  std::filesystem::create_symlink(folder + "/precious", folder + "/link");
  std::filesystem::create_directory(folder + "/folder");
  for (const char* name : {"/fifo", "/link", "/folder"}) {
    UseBench();
    const std::string trace = folder + name;
    setenv("WIRELINK_SIM_TRACE", trace.c_str(), 1);
    BusHandle none = nullptr;
    EXPECT_EQ(Initialize(0x378, &none), WIRELINK_PORT_UNAVAILABLE) << name;
    EXPECT_EQ(none, nullptr);
  }
  std::ifstream precious(folder + "/precious");
  std::stringstream text;
  text << precious.rdbuf();
  EXPECT_EQ(text.str(), "keep me\n");
  UseBench();
  setenv("WIRELINK_SIM_TRACE", (folder + "/new.vcd").c_str(), 1);
  Open();  // a new file is fine
  std::filesystem::remove_all(folder);
}

}  // namespace
