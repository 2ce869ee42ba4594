// The PORTIO driver's portable parts on the build host: its request rules, and
// the in-memory bench of its test build driven by the library's own bus engine.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "BenchPorts.h"
#include "DriverState.h"
#include "LptDevice.h"
#include "ParallelPort.h"
#include "PortRequest.h"

namespace {

// ---- request rules

struct PortAccess {
  char kind;  // 'r' or 'w'
  uint16_t port;
  uint8_t value;
  bool operator==(const PortAccess& other) const {
    return kind == other.kind && port == other.port && value == other.value;
  }
};

std::vector<PortAccess> g_accesses;

uint8_t RecordRead(uint16_t port) {
  g_accesses.push_back({'r', port, 0});
  return 0xA5;
}

void RecordWrite(uint16_t port, uint8_t value) { g_accesses.push_back({'w', port, value}); }

const PortioPorts kRecordingPorts = {RecordRead, RecordWrite};

TEST(PortioRequest, PacketIsTwelveBytesWithFieldsAtTheirOffsets) {
  EXPECT_EQ(sizeof(PortioRequest), 12u);
  EXPECT_EQ(offsetof(PortioRequest, port), 0u);
  EXPECT_EQ(offsetof(PortioRequest, value), 4u);
  EXPECT_EQ(offsetof(PortioRequest, size), 8u);
}

TEST(PortioRequest, AnswersOnlyWellFormedRequestsForParallelPortRegisters) {
  struct Case {
    const char* what;
    uint32_t code;
    uint32_t inputBytes;
    uint32_t outputBytes;
    uint16_t port;
    uint8_t size;
    uint32_t value;
    PortioOutcome outcome;
    std::vector<PortAccess> accesses;
    uint32_t returned;
    uint32_t valueAfter;
  };
  const uint32_t W = PORTIO_IOCTL_WRITE_BYTE;
  const uint32_t R = PORTIO_IOCTL_READ_BYTE;
  const Case cases[] = {
      {"write, low byte only", W, 12, 0, 0x378, 1, 0x1FF, PORTIO_DONE, {{'w', 0x378, 0xFF}}, 0, 0x1FF},
      {"read, zero-extended", R, 12, 12, 0x379, 1, 0xFFFFFFFF, PORTIO_DONE, {{'r', 0x379, 0}}, 12, 0xA5},
      {"longer buffers are fine", R, 16, 16, 0x37A, 1, 0, PORTIO_DONE, {{'r', 0x37A, 0}}, 12, 0xA5},
      {"second port", W, 12, 0, 0x27A, 1, 7, PORTIO_DONE, {{'w', 0x27A, 7}}, 0, 7},
      {"third port", R, 12, 12, 0x3BC, 1, 0, PORTIO_DONE, {{'r', 0x3BC, 0}}, 12, 0xA5},
      {"another code", 0x80102050, 12, 12, 0x378, 1, 0, PORTIO_UNKNOWN_REQUEST, {}, 0, 0},
      {"other device type", 0x00222048, 12, 0, 0x378, 1, 0, PORTIO_UNKNOWN_REQUEST, {}, 0, 0},
      {"short packet", W, 11, 0, 0x378, 1, 0, PORTIO_SHORT_BUFFER, {}, 0, 0},
      {"no packet", R, 0, 12, 0x378, 1, 0, PORTIO_SHORT_BUFFER, {}, 0, 0},
      {"short answer buffer", R, 12, 11, 0x378, 1, 0, PORTIO_SHORT_BUFFER, {}, 0, 0},
      {"size 0", W, 12, 0, 0x378, 0, 0, PORTIO_BAD_SIZE, {}, 0, 0},
      {"size 2", R, 12, 12, 0x378, 2, 0, PORTIO_BAD_SIZE, {}, 0, 0},
      {"below a port", W, 12, 0, 0x377, 1, 0, PORTIO_PORT_REFUSED, {}, 0, 0},
      {"above a port", R, 12, 12, 0x37B, 1, 0, PORTIO_PORT_REFUSED, {}, 0, 0},
      {"above the third port", R, 12, 12, 0x3BF, 1, 0, PORTIO_PORT_REFUSED, {}, 0, 0},
      {"port 0", W, 12, 0, 0x0000, 1, 0, PORTIO_PORT_REFUSED, {}, 0, 0},
      {"keyboard controller", W, 12, 0, 0x0064, 1, 0xFE, PORTIO_PORT_REFUSED, {}, 0, 0xFE},
      {"port 0xFFFF", R, 12, 12, 0xFFFF, 1, 0, PORTIO_PORT_REFUSED, {}, 0, 0},
  };
  for (const Case& c : cases) {
    g_accesses.clear();
    uint8_t buffer[16] = {};
    PortioRequest request{};
    request.port = c.port;
    request.value = c.value;
    request.size = c.size;
    std::memcpy(buffer, &request, sizeof request);
    uint32_t returned = 99;
    EXPECT_EQ(PortioServe(&kRecordingPorts, c.code, buffer, c.inputBytes, c.outputBytes, &returned), c.outcome)
        << c.what;
    EXPECT_EQ(g_accesses, c.accesses) << c.what;
    EXPECT_EQ(returned, c.returned) << c.what;
    std::memcpy(&request, buffer, sizeof request);
    if (c.outcome == PORTIO_DONE) {
      EXPECT_EQ(request.value, c.valueAfter) << c.what;
    }
  }
}

// ---- the bench of the test build, as the library's engine sees it

// The bench's port access as a port driver of the library.
class BenchPortDriver : public wirelink::PortDriver {
 public:
  bool Attach(uint16_t) override { return true; }
  void Detach(uint16_t) override {}
  bool Read(uint16_t address, uint8_t& value) override {
    value = PortioBenchPorts.read(address);
    return true;
  }
  bool Write(uint16_t address, uint8_t value) override {
    PortioBenchPorts.write(address, value);
    return true;
  }
};

class BenchService : public wirelink::DriverService {
 public:
  BenchService() {
    PortioBenchReset();
    wirelink::ResetDriverForTesting();
    wirelink::SetDriverServiceForTesting(this);
  }
  ~BenchService() override {
    wirelink::ResetDriverForTesting();
    wirelink::SetDriverServiceForTesting(nullptr);
  }
  bool UsesDriver() override { return true; }
  bool DriverPath(std::string& path) override {
    path = "portio.sys";
    return true;
  }
  std::unique_ptr<wirelink::PortDriver> Install(const std::string&, const std::string&) override {
    return std::make_unique<BenchPortDriver>();
  }
  void Remove(const std::string&) override {}
};

std::unique_ptr<wirelink::LptDevice> OpenOnBench(uint16_t base) {
  auto device = std::make_unique<wirelink::LptDevice>(0, [](uint32_t) {});
  EXPECT_EQ(device->Open(base), 0);
  return device;
}

TEST(PortioBench, KeepsWhatTheEngineWritesAndReadsItBack) {
  struct Case {
    const char* what;
    int32_t reg;
    std::vector<uint8_t> bytes;
    std::vector<unsigned> registers;  // where the bytes land
  };
  const Case cases[] = {
      {"one byte", 0, {0x59}, {0}},
      {"two groups of a write", 8, {1, 2, 3, 4, 5, 6}, {8, 9, 10, 11, 12, 13}},
      {"the pointer wraps after 69", 68, {0xAA, 0xBB, 0xCC}, {68, 69, 0}},
  };
  for (const Case& c : cases) {
    BenchService service;
    auto device = OpenOnBench(0x378);
    ASSERT_TRUE(device->WriteRegisters(0, c.reg, static_cast<uint32_t>(c.bytes.size()), c.bytes.data(), nullptr, 0))
        << c.what;
    for (size_t n = 0; n < c.bytes.size(); ++n) {
      EXPECT_EQ(PortioBenchRegister(0x378, c.registers[n]), c.bytes[n]) << c.what << ", byte " << n;
    }
    std::vector<uint8_t> read(c.bytes.size(), 0xEE);
    ASSERT_TRUE(device->ReadRegisters(0, c.reg, static_cast<uint32_t>(read.size()), read.data(), nullptr, 0)) << c.what;
    EXPECT_EQ(read, c.bytes) << c.what;
  }
}

TEST(PortioBench, ServesAll70RegistersInOneRead) {
  BenchService service;
  auto device = OpenOnBench(0x278);
  std::vector<uint8_t> pattern(70);
  for (size_t n = 0; n < pattern.size(); ++n) pattern[n] = static_cast<uint8_t>(0x80 + n);
  ASSERT_TRUE(device->WriteRegisters(0, 0, 70, pattern.data(), nullptr, 0));
  std::vector<uint8_t> read(70, 0);
  ASSERT_TRUE(device->ReadRegisters(0, 0, 70, read.data(), nullptr, 0));
  EXPECT_EQ(read, pattern);
  // The ports are separate benches.
  EXPECT_EQ(PortioBenchRegister(0x378, 5), 0);
}

TEST(PortioBench, OnlyAddress0xD0Answers) {
  BenchService service;
  auto device = OpenOnBench(0x3BC);
  uint8_t value = 0x11;
  for (int32_t sub = 1; sub < 8; ++sub) {
    EXPECT_FALSE(device->ReadRegisters(sub, 0, 1, &value, nullptr, 0)) << "sub-address " << sub;
    EXPECT_FALSE(device->WriteRegisters(sub, 0, 1, &value, nullptr, 0)) << "sub-address " << sub;
  }
  EXPECT_EQ(PortioBenchRegister(0x3BC, 0), 0);
  EXPECT_TRUE(device->ReadRegisters(0, 0, 1, &value, nullptr, 0));
}

TEST(PortioBench, ControlKeepsTheDirectionBitSoThePortIsBidirectional) {
  BenchService service;
  wirelink::ParallelPort port;
  ASSERT_EQ(port.Open(0x378), 0);
  EXPECT_TRUE(port.IsBidirectional());
}

}  // namespace
