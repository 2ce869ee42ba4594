// What the library puts on the wire, decoded by an independent I2C decoder:
// sigrok-cli reads the simulated bench's VCD trace. Each test runs in a
// process of its own with its own trace file.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "wirelink.h"

namespace {

using Lines = std::vector<std::string>;

std::string Hex(uint8_t byte) {
  char text[3];
  std::snprintf(text, sizeof text, "%02X", byte);
  return text;
}

class SigrokOracle : public ::testing::Test {
 protected:
  void SetUp() override {
    if (system("command -v sigrok-cli >/dev/null 2>&1") != 0) {
      GTEST_SKIP() << "sigrok-cli is not installed";
    }
    char folder[] = "/tmp/wirelink-oracle-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    workFolder = folder;
    tracePath = workFolder + "/bus.vcd";
    setenv("WIRELINK_BACKEND", "sim", 1);
    setenv("WIRELINK_SIM_TRACE", tracePath.c_str(), 1);
    unsetenv("WIRELINK_SIM_STATE");
    unsetenv("WIRELINK_SIM_FAULT");
  }

  void TearDown() override {
    if (!workFolder.empty()) {
      std::remove(tracePath.c_str());
      std::remove((workFolder + "/stderr.txt").c_str());
      std::remove((workFolder + "/chip.state").c_str());
      rmdir(workFolder.c_str());
    }
  }

  // The decoder's annotations, one per line, without the "i2c-1: " prefix.
  // Anything on stderr, or no output at all, fails the test.
  Lines Decode() {
    const std::string errors = workFolder + "/stderr.txt";
    const std::string command = "sigrok-cli -I vcd -i '" + tracePath +
                                "' -P i2c:scl=scl:sda=sda:address_format=unshifted -A i2c=addr-data 2>'" + errors + "'";
    Lines lines;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
      ADD_FAILURE() << "cannot run sigrok-cli";
      return lines;
    }
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
      std::string line = buffer;
      while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
      const std::string prefix = "i2c-1: ";
      if (line.rfind(prefix, 0) == 0) line = line.substr(prefix.size());
      lines.push_back(line);
    }
    const int status = pclose(pipe);
    std::ifstream stderrFile(errors);
    std::stringstream stderrText;
    stderrText << stderrFile.rdbuf();
    EXPECT_EQ(stderrText.str(), "") << "sigrok-cli complained";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_FALSE(lines.empty()) << "sigrok-cli decoded nothing";
    return lines;
  }

  // The wire before the first START, read straight from the trace: the level
  // of SDA at each rise of SCL ("0"/"1"), and "P" for a STOP.
  std::string WireBeforeFirstStart() const {
    std::ifstream trace(tracePath);
    std::string line;
    bool scl = true;
    bool sda = true;
    std::string wire;
    while (std::getline(trace, line)) {
      if (line.size() != 2 || (line[0] != '0' && line[0] != '1')) continue;
      const bool high = line[0] == '1';
      if (line[1] == '!') {
        if (high && !scl) wire += sda ? '1' : '0';
        scl = high;
      } else if (line[1] == '"') {
        if (scl && sda && !high) return wire;  // START
        if (scl && !sda && high) wire += 'P';
        sda = high;
      }
    }
    return wire;
  }

  static void AddWrite(Lines& lines, uint8_t reg, const std::vector<uint8_t>& data) {
    lines.insert(lines.end(), {"Start", "Write", "Address write: D0", "ACK", "Data write: " + Hex(reg), "ACK"});
    for (uint8_t byte : data) {
      lines.push_back("Data write: " + Hex(byte));
      lines.push_back("ACK");
    }
    lines.push_back("Stop");
  }

  // A read of count bytes from reg, each of them acknowledged: the master
  // sends no ninth clock after the last byte, and the decoder reads the first
  // half of the STOP (SDA low, SCL high) as an acknowledge.
  static void AddRead(Lines& lines, uint8_t reg, const uint8_t* bytes, size_t count) {
    lines.insert(lines.end(), {"Start", "Write", "Address write: D0", "ACK", "Data write: " + Hex(reg), "ACK",
                               "Start repeat", "Read", "Address read: D1", "ACK"});
    for (size_t i = 0; i < count; ++i) {
      lines.push_back("Data read: " + Hex(bytes[i]));
      lines.push_back("ACK");
    }
    lines.push_back("Stop");
  }

  std::string workFolder;
  std::string tracePath;
};

TEST_F(SigrokOracle, NineByteWriteIsThreeGroupTransactions) {
  BusHandle bus = nullptr;
  ASSERT_EQ(Initialize(0x378, &bus), WIRELINK_SUCCESS);
  const std::vector<uint8_t> data = {0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9};
  ASSERT_EQ(SendBuffer(bus, 0, 0x10, data.data(), 9, nullptr, 0), WIRELINK_SUCCESS);
  UnInitialize(&bus);

  Lines expected;
  AddWrite(expected, 0x10, {0xA1, 0xA2, 0xA3, 0xA4});
  AddWrite(expected, 0x14, {0xA5, 0xA6, 0xA7, 0xA8});
  AddWrite(expected, 0x18, {0xA9});
  EXPECT_EQ(Decode(), expected);
}

TEST_F(SigrokOracle, WholeChipReadIsOneTransactionWithRepeatedStart) {
  BusHandle bus = nullptr;
  ASSERT_EQ(Initialize(0x378, &bus), WIRELINK_SUCCESS);
  uint8_t registers[70] = {};
  ASSERT_EQ(ReadBuffer(bus, 0, 0, registers, 70, nullptr, 0), WIRELINK_SUCCESS);
  UnInitialize(&bus);

  Lines expected;
  AddRead(expected, 0x00, registers, 70);
  EXPECT_EQ(Decode(), expected);
}

// A chip left in the middle of a read holds SDA: the first transfer clocks it
// free and resets it with a STOP, then makes a whole, normal read.
TEST_F(SigrokOracle, HeldBusIsClearedThenReadWhole) {
  // The chip's battery: its control register and RAM, so the read has
  // something to show besides zeros.
  std::vector<uint8_t> ram(56);
  std::string ramHex;
  for (size_t i = 0; i < ram.size(); ++i) {
    ram[i] = static_cast<uint8_t>(0xC3 ^ (i * 29));
    ramHex += Hex(ram[i]);
  }
  const std::string statePath = workFolder + "/chip.state";
  std::ofstream(statePath) << "horalux-sim-state 1\nclock-offset-ns 0\nhours-12 0\nseconds-flag 0\n"
                           << "weekday-shift 0\ncontrol 93\nram " << ramHex << "\n";
  setenv("WIRELINK_SIM_STATE", statePath.c_str(), 1);
  setenv("WIRELINK_SIM_FAULT", "interrupted-read", 1);

  BusHandle bus = nullptr;
  ASSERT_EQ(Initialize(0x378, &bus), WIRELINK_SUCCESS);
  uint8_t registers[70] = {};
  ASSERT_EQ(ReadBuffer(bus, 0, 0, registers, 70, nullptr, 0), WIRELINK_SUCCESS);
  UnInitialize(&bus);

  EXPECT_EQ(registers[7], 0x93);
  EXPECT_EQ(std::vector<uint8_t>(registers + 8, registers + 64), ram);
  Lines expected;
  AddRead(expected, 0x00, registers, 70);
  EXPECT_EQ(Decode(), expected);
}

TEST_F(SigrokOracle, WriteToAnAbsentChipStopsAfterTheAddress) {
  setenv("WIRELINK_SIM_FAULT", "absent", 1);
  BusHandle bus = nullptr;
  ASSERT_EQ(Initialize(0x378, &bus), WIRELINK_SUCCESS);
  EXPECT_EQ(SendByte(bus, 0, 8, 0x42), WIRELINK_NO_ACK);
  UnInitialize(&bus);
  EXPECT_EQ(Decode(), (Lines{"Start", "Write", "Address write: D0", "NACK", "Stop"}));
}

}  // namespace
