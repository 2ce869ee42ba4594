// SPDX-License-Identifier: MIT
// Generic transfers through the shared library on the simulated bench: what
// they read and write on the chip, where a failure says it happened, what
// is refused before anything is sent, and what reaches the wire, read back
// from the bench's trace (and decoded by sigrok-cli where it is installed).
// The chip answers at 0x68; nothing answers at 0x50 but where a test seats an
// EEPROM there. ctest runs each test in a process of its own.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "wirelink.h"
#include "wirelink_results.h"

namespace {

constexpr uint16_t kChip = 0x68;
constexpr uint16_t kNobody = 0x50;

WirelinkFailure NewFailure() {
  WirelinkFailure failure;
  std::memset(&failure, 0x5A, sizeof failure);
  failure.size = sizeof failure;
  return failure;
}

std::string Token(const WirelinkFailure& failure) {
  return WirelinkCauseToken(static_cast<WirelinkCause>(failure.cause));
}

WirelinkMessage Write(uint16_t address, std::vector<uint8_t>& bytes) {
  return {address, 0, static_cast<uint32_t>(bytes.size()), bytes.data()};
}

WirelinkMessage Read(uint16_t address, std::vector<uint8_t>& bytes) {
  return {address, WIRELINK_MESSAGE_READ, static_cast<uint32_t>(bytes.size()), bytes.data()};
}

// A bench connection for one test, with its trace in a folder of its own
// (1 us steps) when asked for.
class Bench {
 public:
  explicit Bench(const char* fault = nullptr, bool traced = false) {
    WirelinkOptionsInit(&options);
    options.backend = "sim";
    options.simFault = fault;
    if (traced) {
      folder = ::testing::TempDir() + "wirelink_transfer_XXXXXX";
      EXPECT_NE(mkdtemp(folder.data()), nullptr);
      trace = folder + "/bus.vcd";
      options.simTrace = trace.c_str();
      options.simTraceStepNs = "1000";
    }
    WirelinkFailure failure = NewFailure();
    EXPECT_EQ(WirelinkOpen(&options, &handle, &failure), WIRELINK_SUCCESS) << failure.text;
  }
  ~Bench() {
    Close();
    if (!folder.empty()) std::filesystem::remove_all(folder);
  }
  // Completes the trace: the bench writes it out when its last connection closes.
  void Close() { UnInitialize(&handle); }

  WirelinkOptions options;
  BusHandle handle = nullptr;
  std::string folder;
  std::string trace;
};

TEST(Transfer, RegisterPointerThenRepeatedStartReadGivesWhatWirelinkReadGives) {
  Bench bench;
  std::vector<uint8_t> ram(56);
  for (size_t n = 0; n < ram.size(); ++n) ram[n] = static_cast<uint8_t>(0x3C ^ (n * 7));
  WirelinkFailure failure = NewFailure();
  ASSERT_EQ(WirelinkWrite(bench.handle, 0, 0x08, ram.data(), 56, nullptr, 0, &failure), WIRELINK_SUCCESS);
  for (const uint32_t count : {1u, 2u, 56u}) {
    SCOPED_TRACE(count);
    std::vector<uint8_t> expected(count);
    ASSERT_EQ(WirelinkRead(bench.handle, 0, 0x08, expected.data(), count, nullptr, 0, &failure), WIRELINK_SUCCESS);
    std::vector<uint8_t> pointer = {0x08};
    std::vector<uint8_t> bytes(count, 0xEE);
    const WirelinkMessage messages[2] = {Write(kChip, pointer), Read(kChip, bytes)};
    failure = NewFailure();
    ASSERT_EQ(WirelinkTransfer(bench.handle, messages, 2, nullptr, &failure), WIRELINK_SUCCESS) << failure.text;
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(failure.cause, WIRELINK_CAUSE_NONE);
    EXPECT_EQ(failure.message, 0u);
    EXPECT_STREQ(failure.text, "");
  }
  // A write message stores its bytes from the pointer it carries on.
  std::vector<uint8_t> stored = {0x10, 0xA1, 0xA2, 0xA3};
  const WirelinkMessage write = Write(kChip, stored);
  ASSERT_EQ(WirelinkTransfer(bench.handle, &write, 1, nullptr, &failure), WIRELINK_SUCCESS) << failure.text;
  uint8_t back[3] = {};
  ASSERT_EQ(WirelinkRead(bench.handle, 0, 0x10, back, 3, nullptr, 0, &failure), WIRELINK_SUCCESS);
  EXPECT_EQ(std::vector<uint8_t>(back, back + 3), (std::vector<uint8_t>{0xA1, 0xA2, 0xA3}));
}

TEST(Transfer, EachFailureSaysWhichMessageAndByte) {
  std::vector<uint8_t> none;
  std::vector<uint8_t> pointer = {0x08};
  std::vector<uint8_t> eight(8);
  std::vector<uint8_t> five = {0x08, 1, 2, 3, 4};
  const struct {
    const char* what;
    const char* fault;
    std::vector<WirelinkMessage> messages;
    WirelinkCause cause;
    uint32_t message;
    int address;
    uint32_t byteIndex;
    uint32_t byteCount;
    uint32_t written;
    const char* text;
  } cases[] = {
      {"a probe of the chip", nullptr, {Write(kChip, none)}, WIRELINK_CAUSE_NONE, 0, -1, 0, 0, 0, ""},
      {"a probe of nobody",
       nullptr,
       {Write(kNobody, none)},
       WIRELINK_CAUSE_ADDRESS_NOT_ACKNOWLEDGED,
       1,
       kNobody,
       0,
       0,
       0,
       "the device at 0x50 did not acknowledge its address (message 1 of 1, a write of no bytes)"},
      {"nobody in the second message",
       nullptr,
       {Write(kChip, pointer), Read(kNobody, eight)},
       WIRELINK_CAUSE_ADDRESS_NOT_ACKNOWLEDGED,
       2,
       kNobody,
       0,
       8,
       0,
       "the device at 0x50 did not acknowledge its address (message 2 of 2, a read of 8 bytes)"},
      // The chip refuses the third byte after its register pointer: the
      // message's fourth.
      {"a refused data byte",
       "nack-data=3",
       {Write(kChip, five)},
       WIRELINK_CAUSE_DATA_NOT_ACKNOWLEDGED,
       1,
       kChip,
       4,
       5,
       3,
       "the device at 0x68 did not acknowledge byte 4 (message 1 of 1, a write of 5 bytes); 3 bytes of it were"},
      {"a held bus",
       "stuck-sda",
       {Write(kChip, pointer), Read(kChip, eight)},
       WIRELINK_CAUSE_BUS_HELD_LOW,
       0,
       -1,
       0,
       0,
       0,
       "SDA stayed low"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bench bench(c.fault);
    WirelinkFailure failure = NewFailure();
    const int32_t result =
        WirelinkTransfer(bench.handle, c.messages.data(), static_cast<uint32_t>(c.messages.size()), nullptr, &failure);
    EXPECT_EQ(result, c.cause == WIRELINK_CAUSE_NONE ? WIRELINK_SUCCESS : WIRELINK_NO_ACK);
    EXPECT_EQ(failure.result, result);
    EXPECT_EQ(Token(failure), WirelinkCauseToken(c.cause)) << failure.text;
    EXPECT_EQ(failure.message, c.message);
    EXPECT_EQ(failure.address, c.address);
    EXPECT_EQ(failure.reg, -1);
    EXPECT_EQ(failure.byteIndex, c.byteIndex);
    EXPECT_EQ(failure.byteCount, c.byteCount);
    EXPECT_EQ(failure.written, c.written);
    EXPECT_NE(std::string(failure.text).find(c.text), std::string::npos) << failure.text;
  }
}

// A progress callback that makes a transfer on its own port is refused, as
// its other calls into that port are; the read around it goes on.
BusHandle g_port = nullptr;
int32_t g_inner = 0;
void WIRELINK_CALL TransferFromCallback(uint32_t, uint32_t, int32_t) {
  std::vector<uint8_t> none;
  const WirelinkMessage probe = Write(kChip, none);
  g_inner = WirelinkTransfer(g_port, &probe, 1, nullptr, nullptr);
}

// Other devices beside the chip: an EEPROM at 0x50, and one strapped to the
// chip's own address 0x68, whose bytes meet the chip's on SDA.
class BenchWithDevices : public Bench {
 public:
  explicit BenchWithDevices(const char* devices) {
    Close();
    options.simDevices = devices;
    WirelinkFailure failure = NewFailure();
    EXPECT_EQ(WirelinkOpen(&options, &handle, &failure), WIRELINK_SUCCESS) << failure.text;
  }
};

TEST(Transfer, ReadsAtOneAddressAfterARepeatedStartFromAnother) {
  BenchWithDevices bench("eeprom@0x50");
  std::vector<uint8_t> stored{0x00, 0xAB, 0xCD};
  WirelinkMessage store = Write(0x50, stored);
  ASSERT_EQ(WirelinkTransfer(bench.handle, &store, 1, nullptr, nullptr), WIRELINK_SUCCESS);

  std::vector<uint8_t> chipPointer{0x00}, eepromPointer{0x00}, eeprom(2), seconds(1);
  const WirelinkMessage messages[] = {Write(kChip, chipPointer), Write(0x50, eepromPointer), Read(0x50, eeprom),
                                      Read(kChip, seconds)};
  WirelinkFailure failure = NewFailure();
  ASSERT_EQ(WirelinkTransfer(bench.handle, messages, 4, nullptr, &failure), WIRELINK_SUCCESS) << failure.text;
  EXPECT_EQ(eeprom, (std::vector<uint8_t>{0xAB, 0xCD}));
  EXPECT_LT(seconds[0] & 0x7F, 0x60);  // the chip's seconds, in BCD
}

TEST(Transfer, TwoDevicesAtOneAddressGiveTheAndOfTheirBytes) {
  // The chip keeps its temperature word in read-only registers 64-65 (near
  // 25 degrees: a high byte of 9); the EEPROM beside it stores a 0 there.
  std::vector<uint8_t> pointer{0x40}, zero{0x40, 0x00}, high(1);
  const WirelinkMessage readHigh[] = {Write(kChip, pointer), Read(kChip, high)};
  {
    Bench chipAlone;
    ASSERT_EQ(WirelinkTransfer(chipAlone.handle, readHigh, 2, nullptr, nullptr), WIRELINK_SUCCESS);
    ASSERT_NE(high[0], 0x00);
  }
  BenchWithDevices bench("eeprom@0x68");
  WirelinkMessage store = Write(kChip, zero);
  ASSERT_EQ(WirelinkTransfer(bench.handle, &store, 1, nullptr, nullptr), WIRELINK_SUCCESS);
  ASSERT_EQ(WirelinkTransfer(bench.handle, readHigh, 2, nullptr, nullptr), WIRELINK_SUCCESS);
  EXPECT_EQ(high[0], 0x00);
}

TEST(Transfer, AProgressCallbackCannotTransferOnItsOwnPort) {
  Bench bench;
  g_port = bench.handle;
  uint8_t byte = 0;
  EXPECT_EQ(WirelinkRead(bench.handle, 0, 0x08, &byte, 1, TransferFromCallback, 0, nullptr), WIRELINK_SUCCESS);
  EXPECT_EQ(g_inner, WIRELINK_BAD_ARGUMENT);
}

// The line changes of a trace, "1!" (SCL) and "0\"" (SDA), each with its
// time in us.
struct Change {
  int64_t us;
  char level;
  char wire;
};

std::vector<Change> Changes(const std::string& path) {
  std::ifstream trace(path);
  std::vector<Change> changes;
  std::string line;
  int64_t now = 0;
  while (std::getline(trace, line)) {
    if (line.size() > 1 && line[0] == '#') now = std::stoll(line.substr(1));
    if (line.size() == 2 && (line[0] == '0' || line[0] == '1')) changes.push_back({now, line[0], line[1]});
  }
  return changes;
}

TEST(Transfer, BadArgumentsAreRefusedBeforeAnythingIsSent) {
  std::vector<uint8_t> one(1);
  std::vector<uint8_t> none;
  std::vector<uint8_t> tooLong(WIRELINK_MESSAGE_MAX_LENGTH + 1);
  std::vector<WirelinkMessage> many(WIRELINK_TRANSFER_MAX_MESSAGES + 1, Write(kChip, none));
  WirelinkTransferOptions sizeless;
  WirelinkTransferOptionsInit(&sizeless);
  sizeless.size = 0;
  WirelinkTransferOptions slow;
  WirelinkTransferOptionsInit(&slow);
  slow.pauseAfterStopUs = 1000001;
  const struct {
    const char* what;
    std::vector<WirelinkMessage> messages;
    uint32_t count;  // of the list above, or as given
    const WirelinkTransferOptions* options;
    uint32_t message;  // the one at fault
    const char* text;
  } cases[] = {
      {"no messages", {Write(kChip, one)}, 0, nullptr, 0, "at least one"},
      {"too many messages", many, WIRELINK_TRANSFER_MAX_MESSAGES + 1, nullptr, 0, "43 messages"},
      {"an address of eight bits",
       {Write(kChip, one), Write(0x80, one)},
       2,
       nullptr,
       2,
       "message 2 of 2: address 0x80"},
      {"an unknown flag", {{kChip, 0x0002, 1, one.data()}}, 1, nullptr, 1, "flags 0x0002"},
      {"too long", {Write(kChip, tooLong)}, 1, nullptr, 1, "8193 bytes"},
      {"a read of no bytes", {Read(kChip, none)}, 1, nullptr, 1, "a read of no bytes"},
      {"no data", {{kChip, 0, 4, nullptr}}, 1, nullptr, 1, "no data to write"},
      {"no buffer", {Write(kChip, one), {kChip, WIRELINK_MESSAGE_READ, 4, nullptr}}, 2, nullptr, 2, "no buffer"},
      {"options without a size", {Write(kChip, one)}, 1, &sizeless, 0, "no size"},
      {"a pause above a second", {Write(kChip, one)}, 1, &slow, 0, "1000001 us"},
  };
  Bench quiet(nullptr, true);  // opened and closed, nothing between
  quiet.Close();
  Bench bench(nullptr, true);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WirelinkFailure failure = NewFailure();
    EXPECT_EQ(WirelinkTransfer(bench.handle, c.messages.data(), c.count, c.options, &failure), WIRELINK_BAD_ARGUMENT);
    EXPECT_EQ(Token(failure), "bad-argument");
    EXPECT_EQ(failure.message, c.message);
    EXPECT_EQ(failure.address, -1);
    EXPECT_NE(std::string(failure.text).find(c.text), std::string::npos) << failure.text;
  }
  WirelinkFailure failure = NewFailure();
  EXPECT_EQ(WirelinkTransfer(bench.handle, nullptr, 1, nullptr, &failure), WIRELINK_BAD_ARGUMENT);
  EXPECT_NE(std::string(failure.text).find("null"), std::string::npos) << failure.text;
  const WirelinkMessage probe = Write(kChip, none);
  EXPECT_EQ(WirelinkTransfer(nullptr, &probe, 1, nullptr, &failure), WIRELINK_BAD_ARGUMENT);
  bench.Close();
  EXPECT_EQ(WirelinkTransfer(bench.handle, &probe, 1, nullptr, nullptr), WIRELINK_BAD_ARGUMENT) << "a closed handle";
  ASSERT_FALSE(Changes(quiet.trace).empty()) << "the open sets the bus idle";
  EXPECT_EQ(Changes(bench.trace).size(), Changes(quiet.trace).size()) << "a line changed";
}

// The STOP's rest: 10 ms by default, and with 0 the STOP's own bus-free
// time, which every transfer keeps. Only lower bounds of the trace's times
// are checked: a busy machine can make any gap longer.
TEST(Transfer, TheRestAfterTheStopIsTheOptionsOrTheBusFreeTime) {
  Bench bench(nullptr, true);
  std::vector<uint8_t> none;
  const WirelinkMessage probe = Write(kChip, none);
  WirelinkTransferOptions options;
  WirelinkTransferOptionsInit(&options);
  EXPECT_EQ(options.size, sizeof options);
  EXPECT_EQ(options.pauseAfterStopUs, 10000u);
  ASSERT_EQ(WirelinkTransfer(bench.handle, &probe, 1, &options, nullptr), WIRELINK_SUCCESS);
  options.pauseAfterStopUs = 0;
  ASSERT_EQ(WirelinkTransfer(bench.handle, &probe, 1, &options, nullptr), WIRELINK_SUCCESS);
  ASSERT_EQ(WirelinkTransfer(bench.handle, &probe, 1, nullptr, nullptr), WIRELINK_SUCCESS);
  bench.Close();

  // Each STOP (SDA rising while SCL is high) to the next START (SDA falling
  // while SCL is high).
  std::vector<int64_t> stops;
  std::vector<int64_t> gapsUs;
  bool scl = true;
  bool sda = true;
  for (const Change& change : Changes(bench.trace)) {
    const bool high = change.level == '1';
    if (change.wire == '"' && scl && !sda && high) stops.push_back(change.us);
    if (change.wire == '"' && scl && sda && !high && !stops.empty()) gapsUs.push_back(change.us - stops.back());
    (change.wire == '!' ? scl : sda) = high;
  }
  // The open's two STOPs, then one per transfer; a START after each of the
  // first two transfers' STOPs.
  ASSERT_EQ(stops.size(), 5u);
  ASSERT_EQ(gapsUs.size(), 3u);
  EXPECT_GE(gapsUs[1], 10000) << "the default rest";
  EXPECT_GE(gapsUs[2], 5) << "the bus-free time";
  RecordProperty("gapsUs",
                 std::to_string(gapsUs[0]) + " " + std::to_string(gapsUs[1]) + " " + std::to_string(gapsUs[2]));
}

class TransferOnTheWire : public ::testing::Test {
 protected:
  void SetUp() override {
    if (system("command -v sigrok-cli >/dev/null 2>&1") != 0) GTEST_SKIP() << "sigrok-cli is not installed";
  }

  // The decoder's address and data annotations, without the "i2c-1: " prefix.
  static std::vector<std::string> Decode(const Bench& bench) {
    const std::string errors = bench.folder + "/stderr.txt";
    const std::string command =
        "sigrok-cli -I vcd -i '" + bench.trace + "' -P i2c:scl=scl:sda=sda -A i2c=addr-data 2>'" + errors + "'";
    std::vector<std::string> lines;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return lines;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
      std::string line = buffer;
      while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
      if (line.rfind("i2c-1: ", 0) == 0) line = line.substr(7);
      lines.push_back(line);
    }
    const int status = pclose(pipe);
    std::ifstream stderrFile(errors);
    std::stringstream said;
    said << stderrFile.rdbuf();
    EXPECT_EQ(said.str(), "") << "sigrok-cli complained";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return lines;
  }
};

TEST_F(TransferOnTheWire, EachReadAcknowledgesItsBytesButTheLastOne) {
  Bench bench(nullptr, true);
  std::vector<uint8_t> pointer = {0x08};
  std::vector<uint8_t> three(3);
  std::vector<uint8_t> one(1);
  const WirelinkMessage messages[3] = {Write(kChip, pointer), Read(kChip, three), Read(kChip, one)};
  WirelinkFailure failure = NewFailure();
  ASSERT_EQ(WirelinkTransfer(bench.handle, messages, 3, nullptr, &failure), WIRELINK_SUCCESS) << failure.text;
  bench.Close();
  char hex[4];
  const auto Data = [&hex](uint8_t byte) {
    std::snprintf(hex, sizeof hex, "%02X", byte);
    return "Data read: " + std::string(hex);
  };
  const std::vector<std::string> expected = {"Start",
                                             "Write",
                                             "Address write: 68",
                                             "ACK",
                                             "Data write: 08",
                                             "ACK",
                                             "Start repeat",
                                             "Read",
                                             "Address read: 68",
                                             "ACK",
                                             Data(three[0]),
                                             "ACK",
                                             Data(three[1]),
                                             "ACK",
                                             Data(three[2]),
                                             "NACK",
                                             "Start repeat",
                                             "Read",
                                             "Address read: 68",
                                             "ACK",
                                             Data(one[0]),
                                             "NACK",
                                             "Stop"};
  EXPECT_EQ(Decode(bench), expected);
}

}  // namespace
