// The chip at the wire level, driven by the bare test master: addressing,
// register pointer, read-only registers and broken bus sequences.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "TestMaster.h"
#include "sim/Bench.h"

namespace {

using simtest::ConfigWith;
using simtest::TestMaster;
using Bytes = std::vector<uint8_t>;
using Ending = TestMaster::Ending;

struct Fixture {
  std::shared_ptr<sim::ManualClock> clock = std::make_shared<sim::ManualClock>(simtest::kJune15Noon2024Ns);
  sim::Bench bench;
  TestMaster master;
  explicit Fixture(sim::BenchConfig config = ConfigWith()) : bench(std::move(config), clock), master(bench) {}
};

TEST(ChipProtocol, WriteThenReadBackWithEitherEnding) {
  for (const Ending ending : {Ending::kStopAsNinthClock, Ending::kNack}) {
    Fixture f;
    ASSERT_TRUE(f.master.Write(0xD0, 0x10, {0xDE, 0xAD, 0xBE, 0xEF}));
    EXPECT_EQ(f.master.Read(0xD0, 0x10, 4, ending), (Bytes{0xDE, 0xAD, 0xBE, 0xEF}));
    EXPECT_EQ(f.master.Read(0xD0, 0x11, 1, ending), (Bytes{0xAD}));
    // The chip let go of SDA at the end: the next transaction works.
    EXPECT_TRUE(f.bench.SdaHigh(0x378));
    EXPECT_EQ(f.master.Read(0xD0, 0x12, 2, ending), (Bytes{0xBE, 0xEF}));
  }
}

TEST(ChipProtocol, SubAddressesSelectTheAddress) {
  for (uint8_t sub = 0; sub < 8; ++sub) {
    Fixture f(ConfigWith("", sub));
    for (uint8_t other = 0; other < 8; ++other) {
      const uint8_t address = static_cast<uint8_t>(0xD0 | (other << 1));
      EXPECT_EQ(f.master.Write(address, 0x20, {other}), sub == other) << int(sub) << " " << int(other);
    }
    EXPECT_EQ(f.bench.PeekChipRegister(0x20), sub);
  }
}

TEST(ChipProtocol, ForeignAddressesAreNotAcknowledgedAndChangeNothing) {
  Fixture f;
  for (const uint8_t address : {0x00, 0xA0, 0xD2, 0x50, 0xDE}) {
    EXPECT_FALSE(f.master.Write(static_cast<uint8_t>(address), 0x08, {0x55})) << int(address);
  }
  EXPECT_EQ(f.bench.PeekChipRegister(0x08), 0x00);
  EXPECT_EQ(f.master.Read(0xD2, 0x08, 1), std::nullopt);
  EXPECT_TRUE(f.bench.SdaHigh(0x378));
}

TEST(ChipProtocol, ReadsRunAcrossTheEndAndWrapToZero) {
  Fixture f;  // the clock stands still: the counter (66..69) reads 0
  f.bench.PokeChipRegister(0, 0x25);
  f.bench.PokeChipRegister(1, 0x42);
  f.bench.PokeChipRegister(2, 0x13);
  EXPECT_EQ(f.master.Read(0xD0, 68, 4), (Bytes{0x00, 0x00, 0x25, 0x42}));
  // The pointer stands after the last byte read: a read without a register
  // byte carries on from there.
  f.master.Start();
  ASSERT_TRUE(f.master.Send(0xD1));
  EXPECT_EQ(f.master.ReceiveBits(), 0x13);
  f.master.Stop();
}

TEST(ChipProtocol, WritesWrapFromSixtyNineToZeroAndSkipReadOnlyRegisters) {
  Fixture f;
  const Bytes before = *f.master.Read(0xD0, 64, 6);
  // 64..69 ignored but acknowledged, then 0 (seconds) and 1 (minutes) written.
  ASSERT_TRUE(f.master.Write(0xD0, 63, {0x11, 1, 2, 3, 4, 5, 6, 0x30, 0x45}));
  EXPECT_EQ(f.master.Read(0xD0, 64, 6), before);
  EXPECT_EQ(f.master.Read(0xD0, 63, 1), (Bytes{0x11}));
  EXPECT_EQ(f.master.Read(0xD0, 0, 2), (Bytes{0x30, 0x45}));
}

TEST(ChipProtocol, PointerBeyondTheMapReadsFfAndIgnoresWrites) {
  Fixture f;
  ASSERT_TRUE(f.master.Write(0xD0, 0xFE, {0x12, 0x34, 0x56}));  // 0xFE, 0xFF, then 0
  EXPECT_EQ(f.master.Read(0xD0, 0xFE, 2), (Bytes{0xFF, 0xFF}));
  EXPECT_EQ(f.master.Read(0xD0, 0, 1), (Bytes{0x56}));
}

TEST(ChipProtocol, StartOrStopInsideAByteDropsIt) {
  struct Case {
    int bits;      // data bits sampled before the break (SCL still high after the last)
    bool restart;  // START (SDA falls) or STOP (SDA rises)
  };
  const Case cases[] = {{1, false}, {5, false}, {8, false}, {1, true}, {4, true}, {8, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.restart ? "START" : "STOP") << " after " << c.bits << " bits");
    Fixture f;
    f.master.Start();
    ASSERT_TRUE(f.master.Send(0xD0));
    ASSERT_TRUE(f.master.Send(0x08));
    for (int i = 1; i < c.bits; ++i) {
      f.master.Clock(true);
    }
    f.master.Sda(c.restart);
    f.master.Scl(true);
    f.master.Sda(!c.restart);
    if (c.restart) {  // the next byte is an address again
      f.master.Scl(false);
      EXPECT_TRUE(f.master.Send(0xD0));
      EXPECT_TRUE(f.master.Send(0x09));
      EXPECT_TRUE(f.master.Send(0x77));
      f.master.Stop();
    } else {  // after the STOP the chip ignores clocks until a START
      f.master.Scl(false);
      EXPECT_FALSE(f.master.Send(0x5A));
    }
    EXPECT_TRUE(f.bench.SdaHigh(0x378));
    EXPECT_EQ(f.bench.PeekChipRegister(0x08), 0x00);
    EXPECT_EQ(f.bench.PeekChipRegister(0x09), c.restart ? 0x77 : 0x00);
    EXPECT_EQ(f.master.Read(0xD0, 0x08, 1), (Bytes{0x00}));
  }
}

TEST(ChipProtocol, StartDuringAReadEndsTheRead) {
  Fixture f;
  ASSERT_TRUE(f.master.Write(0xD0, 0x08, {0xFF, 0xFF}));
  f.master.Start();
  ASSERT_TRUE(f.master.Send(0xD0));
  ASSERT_TRUE(f.master.Send(0x08));
  f.master.Start();
  ASSERT_TRUE(f.master.Send(0xD1));
  f.master.Clock(true);  // a 1 bit: the chip leaves SDA high, a START can come
  f.master.Start();
  EXPECT_TRUE(f.master.Send(0xD0));
  EXPECT_TRUE(f.master.Send(0x08));
  EXPECT_TRUE(f.master.Send(0x5A));
  f.master.Stop();
  EXPECT_EQ(f.bench.PeekChipRegister(0x08), 0x5A);
}

TEST(ChipProtocol, NinthClockOfTheStopIsTheMastersAcknowledge) {
  // After the last byte read the master goes straight to STOP: SDA low, SCL
  // high (the ninth clock, seen as an acknowledge), SDA high (the STOP). The
  // chip must not start the next byte, and must see the STOP.
  Fixture f;
  ASSERT_TRUE(f.master.Write(0xD0, 0x08, {0x00, 0x00}));  // next byte would pull SDA low
  f.master.Start();
  ASSERT_TRUE(f.master.Send(0xD0));
  ASSERT_TRUE(f.master.Send(0x08));
  f.master.Start();
  ASSERT_TRUE(f.master.Send(0xD1));
  EXPECT_EQ(f.master.ReceiveBits(), 0x00);
  f.master.Sda(false);
  f.master.Scl(true);
  f.master.Sda(true);
  EXPECT_TRUE(f.bench.SdaHigh(0x378)) << "STOP seen, SDA free";
  f.master.Scl(false);
  EXPECT_TRUE(f.bench.SdaHigh(0x378)) << "no next byte started";
  EXPECT_EQ(f.master.Read(0xD0, 0x08, 1), (Bytes{0x00}));
}

TEST(ChipProtocol, NackFromTheMasterReleasesSda) {
  Fixture f;
  ASSERT_TRUE(f.master.Write(0xD0, 0x08, {0x00, 0x00}));
  f.master.Start();
  ASSERT_TRUE(f.master.Send(0xD0));
  ASSERT_TRUE(f.master.Send(0x08));
  f.master.Start();
  ASSERT_TRUE(f.master.Send(0xD1));
  f.master.Receive(false);
  // The master keeps clocking without a STOP: the chip stays off the bus.
  EXPECT_EQ(f.master.ReceiveBits(), 0xFF);
  f.master.Stop();
}

}  // namespace
