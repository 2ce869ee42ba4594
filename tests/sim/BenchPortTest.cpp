// The ports of the bench as the port back-end sees them: which bases answer,
// the registers' idle values, the adapter's wiring and the empty buses.
#include <gtest/gtest.h>

#include <memory>

#include "TestMaster.h"
#include "sim/Bench.h"

namespace {

using simtest::ConfigWith;
using simtest::TestMaster;

// Drives the bench through plain register writes and checks which registers answer, what they read
// back and which levels the wires take. Later tests put a test master on the same wires and use
// the chip's acknowledge as proof of what it saw. A test builds its own Fixture, so latches and
// chip registers start afresh. The clock is declared before the bench because the bench is
// constructed from it; it is not advanced here, so no result depends on elapsed time.
struct Fixture {
  std::shared_ptr<sim::ManualClock> clock = std::make_shared<sim::ManualClock>(simtest::kJune15Noon2024Ns);
  sim::Bench bench;
  explicit Fixture(sim::BenchConfig config = ConfigWith()) : bench(std::move(config), clock) {}
};

TEST(BenchPort, AnswersAtTheThreeBasesOnly) {
  Fixture f;
  for (const uint16_t base : {0x378, 0x278, 0x3BC}) {
    EXPECT_TRUE(f.bench.HasPort(base)) << std::hex << base;
  }
  // 0x379 and 0x37A are registers of the port at 0x378 but not bases: HasPort wants the base
  // itself.
  for (const uint16_t base : {0x0, 0x379, 0x37A, 0x377, 0x3F8, 0x2BC, 0xFFFF}) {
    EXPECT_FALSE(f.bench.HasPort(base)) << std::hex << base;
  }
  // A write outside the ports has no effect to read back. 0x37B lies one past the control
  // register, so it reads 0xFF too.
  f.bench.WriteRegister(0x3F8, 0x00);
  EXPECT_EQ(f.bench.ReadRegister(0x3F8), 0xFF);
  EXPECT_EQ(f.bench.ReadRegister(0x37B), 0xFF);
}

TEST(BenchPort, IdleRegistersOfEveryPort) {
  Fixture f;
  for (const uint16_t base : {0x378, 0x278, 0x3BC}) {
    EXPECT_EQ(f.bench.ReadRegister(base), 0xFF) << std::hex << base;
    EXPECT_EQ(f.bench.ReadRegister(base + 1), 0x78) << std::hex << base;
    EXPECT_EQ(f.bench.ReadRegister(base + 2), 0xCC) << std::hex << base;
    EXPECT_TRUE(f.bench.SclHigh(base));
    EXPECT_TRUE(f.bench.SdaHigh(base));
  }
}

TEST(BenchPort, DataLatchReadsAsWrittenAndDrivesTheWires) {
  struct Case {
    uint8_t data;
    bool scl;
    bool sda;
    uint8_t status;
  };
  // Bit 0 drives SDA and bit 1 drives SCL. 0xA6 ends in binary 10, so SCL is high and SDA low.
  // Status bit 7 is the inverse of SDA, which turns 0x78 into 0xF8.
  const Case cases[] = {
      {0xFF, true, true, 0x78},   {0xFE, true, false, 0xF8}, {0x01, false, true, 0x78},
      {0x00, false, false, 0xF8}, {0xA6, true, false, 0xF8}, {0x03, true, true, 0x78},
  };
  Fixture f(ConfigWith("absent"));
  for (const Case& c : cases) {
    f.bench.WriteRegister(0x378, c.data);
    EXPECT_EQ(f.bench.ReadRegister(0x378), c.data);
    EXPECT_EQ(f.bench.SclHigh(0x378), c.scl) << int(c.data);
    EXPECT_EQ(f.bench.SdaHigh(0x378), c.sda) << int(c.data);
    EXPECT_EQ(f.bench.ReadRegister(0x379), c.status) << int(c.data);
  }
}

TEST(BenchPort, ControlKeepsBitsZeroToFiveDirectionIncluded) {
  Fixture f;
  // Bits 6 and 7 read as 1 whatever was written: 0x2B | 0xC0 = 0xEB.
  f.bench.WriteRegister(0x37A, 0x2B);
  EXPECT_EQ(f.bench.ReadRegister(0x37A), 0xEB);
  f.bench.WriteRegister(0x37A, 0x00);
  EXPECT_EQ(f.bench.ReadRegister(0x37A), 0xC0);
  EXPECT_EQ(f.bench.ReadRegister(0x27A), 0xCC) << "each port has its own control register";
  f.bench.WriteRegister(0x379, 0x00);
  EXPECT_EQ(f.bench.ReadRegister(0x379), 0x78) << "status is input only";
}

TEST(BenchPort, PortsHaveSeparateBuses) {
  Fixture f;
  f.bench.WriteRegister(0x278, 0x00);
  EXPECT_FALSE(f.bench.SdaHigh(0x278));
  EXPECT_TRUE(f.bench.SdaHigh(0x378));
  EXPECT_TRUE(f.bench.SdaHigh(0x3BC));
  EXPECT_EQ(f.bench.ReadRegister(0x378), 0xFF);
}

TEST(BenchPort, ChipAnswersOnlyOnTheConfiguredPort) {
  for (const uint16_t chipPort : {0x378, 0x278, 0x3BC}) {
    sim::BenchConfig config = ConfigWith();
    config.chipPort = chipPort;
    Fixture f(config);
    for (const uint16_t base : {0x378, 0x278, 0x3BC}) {
      TestMaster master(f.bench, base);
      master.Start();
      EXPECT_EQ(master.Send(0xD0), base == chipPort) << std::hex << chipPort << " " << base;
      master.Stop();
    }
  }
}

// One write that moves both buffers: SCL falls first and rises last, so the
// data line never changes under a high clock.
TEST(BenchPort, WriteMovingBothLinesMakesNoStartOrStop) {
  {
    Fixture f;
    f.bench.WriteRegister(0x378, 0x00);  // from idle: no START may come of it
    TestMaster master(f.bench);
    // If SDA had fallen first, the chip would have seen a START and acknowledged its address.
    EXPECT_FALSE(master.Send(0xD0));
  }
  {
    Fixture f;
    TestMaster master(f.bench);
    master.Start();
    ASSERT_TRUE(master.Send(0xD0));
    ASSERT_TRUE(master.Send(0x08));
    // These two writes clock bit 7 of 0xA5 by hand; the loop below sends bits 6 to 0.
    f.bench.WriteRegister(0x378, 0x00);
    f.bench.WriteRegister(0x378, 0x03);  // first data bit 1, not a STOP
    master.Scl(false);
    for (int bit = 6; bit >= 0; --bit) {
      master.Clock(((0xA5 >> bit) & 1) != 0);
    }
    // Clock returns the SDA level, so false means the chip is holding the released line low.
    EXPECT_FALSE(master.Clock(true)) << "byte not acknowledged";
    master.Stop();
    EXPECT_EQ(f.bench.PeekChipRegister(8), 0xA5);
  }
}

}  // namespace
