// The PORTIO driver's portable parts on the build host: its request rules, and
// the in-memory bench of its test build driven by the library's own bus engine,
// case for case beside the simulated bench's chip.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BenchPorts.h"
#include "DriverState.h"
#include "LptDevice.h"
#include "ParallelPort.h"
#include "PortRequest.h"
#include "sim/Bench.h"
#include "sim/Clock.h"

namespace {

// ---- request rules

struct PortAccess {
  char kind;  // 'r' or 'w'
  uint16_t port;
  uint8_t value;
  // Compares direction, port and value together, so that EXPECT_EQ on two access lists also fails
  // on a wrong order, a repeated access or a missing one.
  bool operator==(const PortAccess& other) const {
    return kind == other.kind && port == other.port && value == other.value;
  }
};

// The recorders receive no context argument, so their log is a global. The request test clears it
// before each case, as accesses would otherwise pile up from row to row.
std::vector<PortAccess> g_accesses;

// The fixed answer 0xA5 lets a case see that the byte read reached the packet. The log entry
// carries value 0, which is why the expected read accesses in the table have 0 there as well.
uint8_t RecordRead(uint16_t port) {
  g_accesses.push_back({'r', port, 0});
  return 0xA5;
}

void RecordWrite(uint16_t port, uint8_t value) { g_accesses.push_back({'w', port, value}); }

const PortioPorts kRecordingPorts = {RecordRead, RecordWrite};

// The offsets show the gaps in the packet: value starts at 4 although port sits at 0, and size at
// 8 is followed by padding up to 12. The packet is copied as raw bytes, so a change of packing or
// field order breaks the exchange between caller and driver.
TEST(PortioRequest, PacketIsTwelveBytesWithFieldsAtTheirOffsets) {
  EXPECT_EQ(sizeof(PortioRequest), 12u);
  EXPECT_EQ(offsetof(PortioRequest, port), 0u);
  EXPECT_EQ(offsetof(PortioRequest, value), 4u);
  EXPECT_EQ(offsetof(PortioRequest, size), 8u);
}

// Each row is served once over the recording ports. A refused row expects an empty access list and
// a returned length of 0, so the refusal has to come before any port is touched.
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
    // The length PortioServe must store through its last argument: 12 for a served read, 0 for a
    // write and for a refusal.
    uint32_t returned;
    // The packet's value field after the call. It is compared for PORTIO_DONE rows; for the
    // refused rows it is not looked at.
    uint32_t valueAfter;
  };
  const uint32_t W = PORTIO_IOCTL_WRITE_BYTE;
  const uint32_t R = PORTIO_IOCTL_READ_BYTE;
  // In the first row 0x1FF goes to the port as 0xFF, its low byte, while the packet keeps 0x1FF.
  // In the second the packet starts as 0xFFFFFFFF and must end as 0x000000A5, so the three upper
  // bytes are cleared and not left over.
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
    // Sixteen bytes, because the longest row declares 16 for both lengths; the zeroed tail stands
    // behind the 12-byte packet.
    uint8_t buffer[16] = {};
    PortioRequest request{};
    request.port = c.port;
    request.value = c.value;
    request.size = c.size;
    std::memcpy(buffer, &request, sizeof request);
    // Neither 0 nor 12, the two lengths a row can expect, so a call that leaves the length unset
    // fails.
    uint32_t returned = 99;
    EXPECT_EQ(PortioServe(&kRecordingPorts, c.code, buffer, c.inputBytes, c.outputBytes, &returned), c.outcome)
        << c.what;
    EXPECT_EQ(g_accesses, c.accesses) << c.what;
    EXPECT_EQ(returned, c.returned) << c.what;
    // The answer comes back in the buffer that carried the request, so the packet is copied out
    // again before its value is looked at.
    std::memcpy(&request, buffer, sizeof request);
    if (c.outcome == PORTIO_DONE) {
      EXPECT_EQ(request.value, c.valueAfter) << c.what;
    }
  }
}

// ---- the bench of the test build, as the library's engine sees it

// A model's port access (the driver's test build, or the simulated bench) as
// a port driver of the library.
class ModelPortDriver : public wirelink::PortDriver {
 public:
  using ReadFn = std::function<uint8_t(uint16_t)>;
  using WriteFn = std::function<void(uint16_t, uint8_t)>;
  ModelPortDriver(ReadFn read, WriteFn write) : read_(std::move(read)), write_(std::move(write)) {}
  // A model has nothing to claim, so any base is accepted, and Detach has nothing to give back.
  bool Attach(uint16_t) override { return true; }
  void Detach(uint16_t) override {}
  // Access to a model does not fail, so the result is true throughout. A chip that stays silent
  // shows up higher up, as a missing acknowledge, and not here.
  bool Read(uint16_t address, uint8_t& value) override {
    value = read_(address);
    return true;
  }
  bool Write(uint16_t address, uint8_t value) override {
    write_(address, value);
    return true;
  }

 private:
  ReadFn read_;
  WriteFn write_;
};

// Puts a model under the library's port layer for the length of a scope; by
// default the driver's test build, reset to power-on.
class BenchService : public wirelink::DriverService {
 public:
  // The driver's bench is global and outlives a service, so without the reset the registers
  // written in one case would still be there in the next.
  BenchService() : BenchService(PortioBenchPorts.read, PortioBenchPorts.write) { PortioBenchReset(); }
  BenchService(ModelPortDriver::ReadFn read, ModelPortDriver::WriteFn write)
      : read_(std::move(read)), write_(std::move(write)) {
    // Constructor and destructor both reset the driver before they change the service, so that a
    // driver made by one service is not carried over to another.
    wirelink::ResetDriverForTesting();
    wirelink::SetDriverServiceForTesting(this);
  }
  // The port layer holds a plain pointer to this object, so it has to be taken back here. Tests
  // declare the service before the device: the device is then destroyed first, while its model is
  // still in place.
  ~BenchService() override {
    wirelink::ResetDriverForTesting();
    wirelink::SetDriverServiceForTesting(nullptr);
  }
  bool UsesDriver() override { return true; }
  // Install ignores both of its strings, so no file of this name has to exist.
  bool DriverPath(std::string& path) override {
    path = "portio.sys";
    return true;
  }
  // The driver gets its own copies of the two functions and does not refer back to the service's
  // members.
  std::unique_ptr<wirelink::PortDriver> Install(const std::string&, const std::string&) override {
    return std::make_unique<ModelPortDriver>(read_, write_);
  }
  void Remove(const std::string&) override {}

 private:
  ModelPortDriver::ReadFn read_;
  ModelPortDriver::WriteFn write_;
};

// Needs a BenchService in scope, which supplies the model behind the port. The check is an EXPECT
// because an ASSERT cannot be used in a function that returns a value; after a failed open the
// test goes on with the device as it is.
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
      {"the last RAM register", 60, {0xAA, 0xBB, 0xCC, 0xDD}, {60, 61, 62, 63}},
  };
  for (const Case& c : cases) {
    // A new service for each case puts the bench back to power-on, so a case cannot pass on bytes
    // that an earlier one left.
    BenchService service;
    auto device = OpenOnBench(0x378);
    ASSERT_TRUE(device->WriteRegisters(0, c.reg, static_cast<uint32_t>(c.bytes.size()), c.bytes.data(), nullptr, 0))
        << c.what;
    for (size_t n = 0; n < c.bytes.size(); ++n) {
      // Looks into the bench directly. With the read-back alone, a write and a read that were
      // wrong in the same way would cancel out.
      EXPECT_EQ(PortioBenchRegister(0x378, c.registers[n]), c.bytes[n]) << c.what << ", byte " << n;
    }
    // 0xEE occurs in none of the cases, so a read that leaves the buffer untouched is noticed.
    std::vector<uint8_t> read(c.bytes.size(), 0xEE);
    ASSERT_TRUE(device->ReadRegisters(0, c.reg, static_cast<uint32_t>(read.size()), read.data(), nullptr, 0)) << c.what;
    EXPECT_EQ(read, c.bytes) << c.what;
  }
}

TEST(PortioBench, ServesAll70RegistersInOneRead) {
  BenchService service;
  auto device = OpenOnBench(0x278);
  std::vector<uint8_t> pattern(70);
  // Gives each register its own value, 0x80 for register 0 up to 0xC5 for register 69, so a
  // shifted or repeated byte shows. Register 5 gets 0x85, which the last check of this test must
  // not find on the bench of another port.
  for (size_t n = 0; n < pattern.size(); ++n) pattern[n] = static_cast<uint8_t>(0x80 + n);
  ASSERT_TRUE(device->WriteRegisters(0, 0, 70, pattern.data(), nullptr, 0));
  std::vector<uint8_t> read(70, 0xEE);
  ASSERT_TRUE(device->ReadRegisters(0, 0, 70, read.data(), nullptr, 0));
  std::vector<uint8_t> expected = pattern;
  for (size_t n = 64; n < expected.size(); ++n) expected[n] = 0;  // read-only, 0 at reset
  EXPECT_EQ(read, expected);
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
  // The refused writes carried a byte other than 0, so a 0 here shows that none of them reached
  // register 0. The read after it shows that the bus still works after fourteen unanswered
  // transfers.
  EXPECT_EQ(PortioBenchRegister(0x3BC, 0), 0);
  EXPECT_TRUE(device->ReadRegisters(0, 0, 1, &value, nullptr, 0));
}

TEST(PortioBench, ControlKeepsTheDirectionBitSoThePortIsBidirectional) {
  BenchService service;
  wirelink::ParallelPort port;
  ASSERT_EQ(port.Open(0x378), 0);
  EXPECT_TRUE(port.IsBidirectional());
}

// ---- one table of wire-level cases for both chip models

// A step's expected byte: a value, or what register n held before the case
// began (a model's own content: the simulated chip's clock, temperature and
// counter, which stand still on a clock that does not move).
constexpr int Before(int n) { return 0x100 + n; }

struct Step {
  bool write;
  int32_t sub;
  int32_t reg;
  std::vector<int> bytes;  // written, or expected from a read
  // When false, the transfer must be refused; for a read, the bytes then serve only to give the
  // length.
  bool acknowledged;
};

// The steps run in order on one connection, so a later read sees what the earlier writes left
// behind.
struct ModelCase {
  const char* what;
  std::vector<Step> steps;
};

// The chip as both models must show it on the bus: the library's engine is
// the master, as it is under Wine and on Linux.
const ModelCase kModelCases[] = {
    {"RAM keeps what is written, across the groups of a write",
     {{true, 0, 8, {1, 2, 3, 4, 5, 6}, true}, {false, 0, 8, {1, 2, 3, 4, 5, 6}, true}}},
    {"registers 64-69 acknowledge writes and keep their value",
     {{true, 0, 62, {0xA1, 0xA2, 0x55, 0x55}, true},
      {true, 0, 66, {0x55, 0x55, 0x55, 0x55}, true},
      {false, 0, 62, {0xA1, 0xA2, Before(64), Before(65), Before(66), Before(67), Before(68), Before(69)}, true}}},
    {"a read wraps from 69 to 0", {{false, 0, 68, {Before(68), Before(69), Before(0), Before(1)}, true}}},
    {"a write wraps from 69 to 0", {{true, 0, 69, {0x11, 0x25}, true}, {false, 0, 69, {Before(69), 0x25}, true}}},
    {"a pointer beyond 69 reads 0xFF, ignores writes and counts on to 255 and round to 0",
     {{true, 0, 70, {0x12, 0x34}, true},
      {false, 0, 70, {0xFF, 0xFF}, true},
      {false, 0, 254, {0xFF, 0xFF, Before(0)}, true}}},
    {"other sub-addresses are not acknowledged",
     {{false, 1, 8, {0}, false}, {true, 7, 8, {0x99}, false}, {false, 0, 8, {Before(8)}, true}}},
};

using Model = std::function<std::unique_ptr<BenchService>()>;

// Runs each case on a service from makeModel and a new connection. It first takes a snapshot of
// registers 0 to 69, then performs the steps and replaces each Before value by the byte from the
// snapshot. That way one table fits two models whose own registers hold different contents.
void RunModelCases(const char* model, const Model& makeModel) {
  for (const ModelCase& c : kModelCases) {
    const std::unique_ptr<BenchService> service = makeModel();
    auto device = OpenOnBench(0x378);
    // Only the first 70 entries are filled, so Before is meaningful for registers 0 to 69.
    std::vector<uint8_t> before(256, 0);
    for (int reg = 0; reg < 70; ++reg) {
      ASSERT_TRUE(device->ReadRegisters(0, reg, 1, &before[reg], nullptr, 0)) << model << ": " << c.what;
    }
    for (size_t n = 0; n < c.steps.size(); ++n) {
      const Step& step = c.steps[n];
      std::vector<uint8_t> bytes(step.bytes.size());
      for (size_t i = 0; i < bytes.size(); ++i) {
        // Before(64) is 0x140, which is at least 0x100, so it becomes before[0x40], the old
        // content of register 64. A plain 0x55 lies below 0x100 and is taken as it is.
        bytes[i] = static_cast<uint8_t>(step.bytes[i] >= 0x100 ? before[step.bytes[i] - 0x100] : step.bytes[i]);
      }
      const auto count = static_cast<uint32_t>(bytes.size());
      if (step.write) {
        EXPECT_EQ(device->WriteRegisters(step.sub, step.reg, count, bytes.data(), nullptr, 0), step.acknowledged)
            << model << ": " << c.what << ", step " << n;
      } else {
        std::vector<uint8_t> read(bytes.size(), 0xEE);
        EXPECT_EQ(device->ReadRegisters(step.sub, step.reg, count, read.data(), nullptr, 0), step.acknowledged)
            << model << ": " << c.what << ", step " << n;
        if (step.acknowledged) {
          EXPECT_EQ(read, bytes) << model << ": " << c.what << ", step " << n;
        }
      }
    }
  }
}

// Each service made here resets the driver's bench, so the cases start from power-on one by one.
TEST(ChipModels, TheDriversTestBuildAnswersAsTheBenchsChip) {
  RunModelCases("driver's test build", [] { return std::make_unique<BenchService>(); });
}

TEST(ChipModels, TheBenchsChipAnswersTheSameCases) {
  // The clock stands still, so the chip's clock, temperature and counter
  // hold their values for the length of a case.
  auto bench = std::make_shared<sim::Bench>(sim::BenchConfig{}, std::make_shared<sim::ManualClock>());
  // One bench serves all the cases here, so bytes written by one are still there in the next; the
  // snapshot at the start of each case takes that into account. The captured shared pointer keeps
  // the bench alive as long as a driver can call it.
  RunModelCases("bench's chip", [bench] {
    return std::make_unique<BenchService>(
        [bench](uint16_t address) { return bench->ReadRegister(address); },
        [bench](uint16_t address, uint8_t value) { bench->WriteRegister(address, value); });
  });
}

}  // namespace
