// Faults put into the chip, and the strict parsing of the WIRELINK_SIM_*
// variables.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "TestMaster.h"
#include "sim/Bench.h"
#include "sim/BenchConfig.h"
#include "sim/Faults.h"

namespace {

using simtest::ConfigWith;
using simtest::TestMaster;
using Bytes = std::vector<uint8_t>;

// Puts faults into a simulated clock chip and watches what a master on the bus then sees, and
// checks how such settings are read from text. The bus tests build a Fixture from a fault list;
// its master makes START, bytes, clocks and STOP on the bench, and the tests compare acknowledges
// and SDA levels with the chip's registers, peeked past the bus. The parsing tests need no bench:
// they hand ParseFaults a string, or ParseBenchConfig a lookup over a map in place of the
// environment. Table rows build their own Fixture or config, so no fault, count or setting passes
// from one row to the next.
struct Fixture {
  std::shared_ptr<sim::ManualClock> clock = std::make_shared<sim::ManualClock>(simtest::kJune15Noon2024Ns);
  sim::Bench bench;
  TestMaster master;
  // Members are initialised in the order they are declared: the bench takes the clock and the
  // master takes the bench, so moving a declaration would hand on an object not yet made.
  explicit Fixture(const char* faults) : bench(ConfigWith(faults), clock), master(bench) {}
};

// An address nobody acknowledges makes Write return false and Read return nullopt.
TEST(Faults, AbsentLeavesTheBusEmpty) {
  Fixture f("absent");
  EXPECT_FALSE(f.bench.HasChip());
  EXPECT_FALSE(f.master.Write(0xD0, 0x08, {1}));
  EXPECT_EQ(f.master.Read(0xD0, 0x08, 1), std::nullopt);
  // Read addresses the chip for writing first and gives up there, so the read address is sent by
  // hand to see that direction refused as well.
  f.master.Start();
  EXPECT_FALSE(f.master.Send(0xD1));
  EXPECT_EQ(f.master.ReceiveBits(), 0xFF) << "nobody drives SDA";
  f.master.Stop();
}

// Read would already stop at the refused write address; sending 0xD1 on its own after a START is
// what tests the other direction. The register still at 0x00 shows that the refused write stored
// nothing.
TEST(Faults, NackAddrRefusesBothDirections) {
  Fixture f("nack-addr");
  EXPECT_FALSE(f.master.Write(0xD0, 0x08, {1}));
  EXPECT_EQ(f.master.Read(0xD0, 0x08, 1), std::nullopt);
  f.master.Start();
  EXPECT_FALSE(f.master.Send(0xD1));
  f.master.Stop();
  EXPECT_EQ(f.bench.PeekChipRegister(0x08), 0x00);
}

// The count starts after the register address: with nack-data=1 the pointer byte is still taken
// and the first data byte refused. With nack-data=2 and three bytes, 0xA1 is stored, 0xA2 is
// refused and 0xA3 never lands, so Write reports false and the registers read A1 00 00.
TEST(Faults, NackDataRefusesTheNthDataByteOfEveryWrite) {
  struct Case {
    const char* fault;
    Bytes data;
    bool acknowledged;
    // Needs at least two entries, since the loop below looks at stored[0] and stored[1].
    Bytes stored;  // registers 0x10.. afterwards
  };
  // In the second row the write ends before the fault's byte comes, so it is acknowledged as a
  // whole.
  const Case cases[] = {
      {"nack-data=1", {0xA1}, false, {0x00, 0x00}},
      {"nack-data=2", {0xA1}, true, {0xA1, 0x00}},
      {"nack-data=2", {0xA1, 0xA2, 0xA3}, false, {0xA1, 0x00, 0x00}},
      {"nack-data=3", {0xA1, 0xA2, 0xA3, 0xA4}, false, {0xA1, 0xA2, 0x00, 0x00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    Fixture f(c.fault);
    // Each transaction counts afresh: the same fault strikes both times.
    for (int round = 0; round < 2; ++round) {
      // By the second round the registers already hold the first round's bytes, so the acknowledge
      // is what tells. Had the count run on, the lone byte under nack-data=2 would be the second
      // one in round two and be refused.
      EXPECT_EQ(f.master.Write(0xD0, 0x10, c.data), c.acknowledged);
      EXPECT_EQ(f.bench.PeekChipRegister(0x10), c.stored[0]);
      EXPECT_EQ(f.bench.PeekChipRegister(0x11), c.stored[1]);
    }
    // Setting the pointer alone, and reading, is unaffected.
    EXPECT_TRUE(f.master.Read(0xD0, 0x10, 2));
  }
}

// No STOP comes between the two writes. 0xB1 is byte 1 of the first; after the repeated START 0xB2
// is byte 1 again and passes, and 0xB3 is byte 2 and is refused. A count cleared only by a STOP
// would refuse 0xB2.
TEST(Faults, NackDataCountsAfreshAfterARepeatedStart) {
  Fixture f("nack-data=2");
  f.master.Start();
  ASSERT_TRUE(f.master.Send(0xD0));
  ASSERT_TRUE(f.master.Send(0x10));
  ASSERT_TRUE(f.master.Send(0xB1));
  f.master.Start();
  ASSERT_TRUE(f.master.Send(0xD0));
  ASSERT_TRUE(f.master.Send(0x20));
  EXPECT_TRUE(f.master.Send(0xB2));
  EXPECT_FALSE(f.master.Send(0xB3));
  f.master.Stop();
  // The chip stores a byte as it takes it, so 0xB1 stays although a repeated START and not a STOP
  // ended its write.
  EXPECT_EQ(f.bench.PeekChipRegister(0x10), 0xB1);
  EXPECT_EQ(f.bench.PeekChipRegister(0x20), 0xB2);
  EXPECT_EQ(f.bench.PeekChipRegister(0x21), 0x00);
}

TEST(Faults, StuckSdaHoldsTheLineLow) {
  Fixture f("stuck-sda");
  EXPECT_FALSE(f.bench.SdaHigh(0x378));
  // Bit 7 of the status port reads 1 while SDA is low: the line arrives inverted there.
  EXPECT_EQ(f.bench.ReadRegister(0x379) & 0x80, 0x80);
  // Every byte looks acknowledged and every bit read is 0.
  f.master.Start();
  // 0xD2 is sub-address 1, where no chip sits. An acknowledge is just SDA low in the ninth clock,
  // so a stuck line passes for one.
  EXPECT_TRUE(f.master.Send(0xD2));
  EXPECT_EQ(f.master.ReceiveBits(), 0x00);
  f.master.Stop();
  // A STOP needs SDA to rise while SCL is high, which the held line prevents, so it frees nothing.
  EXPECT_FALSE(f.bench.SdaHigh(0x378));
}

TEST(Faults, InterruptedReadHoldsSdaForTheLastThreeBitsOfItsByte) {
  Fixture f("interrupted-read");
  EXPECT_EQ(f.bench.ReadRegister(0x378) & 0x03, 0x01) << "the latch as the vanished master left it: SCL low";
  // SDA before each clock with SDA released: three 0 bits, the acknowledge
  // slot (released; the master does not acknowledge), then idle.
  std::string levels;
  // The level is taken before the clock because SCL is already low and the chip already drives its
  // next bit. Clocks 1 to 3 find the remaining 0 bits, clock 4 the acknowledge slot, and clocks 5
  // and 6 a chip that has let go.
  for (int clock = 0; clock < 6; ++clock) {
    levels += f.master.SdaHigh() ? 'H' : 'L';
    f.master.Clock(true);
  }
  EXPECT_EQ(levels, "LLLHHH");
}

// A master that starts while the chip still holds SDA low cannot make a START, as that needs SDA
// to fall from high. So the test clears the bus in several ways and then sees whether the very
// next write arrives.
TEST(Faults, InterruptedReadWantsClocksBeforeAnyTransaction) {
  struct Case {
    const char* clearing;
    std::function<void(TestMaster&)> clear;
    bool firstWriteStored;
  };
  // count clocks with SDA released, then a STOP.
  const auto clocksThenStop = [](int count) {
    // Captures count by value, because the returned function runs after clocksThenStop has
    // returned.
    return [count](TestMaster& master) {
      for (int i = 0; i < count; ++i) master.Clock(true);
      master.Stop();
    };
  };
  // Two clocks are too few because the STOP's own clock then falls on the third 0 bit: the chip
  // holds SDA low, no rising edge appears, and the read goes on. Clocks beyond the needed ones do
  // no harm, as the row with nine shows.
  const Case cases[] = {
      {"three clocks, no acknowledge, STOP", clocksThenStop(4), true},
      // The STOP's first half is an acknowledge clock; the STOP ends the read.
      {"three clocks, STOP", clocksThenStop(3), true},
      {"nine clocks, STOP", clocksThenStop(9), true},
      {"two clocks, STOP", clocksThenStop(2), false},
      {"none", [](TestMaster&) {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clearing);
    Fixture f("interrupted-read");
    // Poked in past the bus, which is still blocked. The value 0x11 tells a write that was lost
    // from one that stored 0x42.
    f.bench.PokeChipRegister(0x08, 0x11);
    c.clear(f.master);
    // The result of Write is left unused; the register decides whether the write arrived.
    f.master.Write(0xD0, 0x08, {0x42});
    EXPECT_EQ(f.bench.PeekChipRegister(0x08), c.firstWriteStored ? 0x42 : 0x11);
    if (c.firstWriteStored) {
      EXPECT_EQ(f.master.Read(0xD0, 0x08, 1), Bytes{0x42}) << "and then a normal chip";
    }
  }
}

// The count runs over transactions addressed to this chip and goes on after a refusal: flaky=3
// refuses the third and the sixth.
TEST(Faults, FlakyRefusesEveryKthTransaction) {
  struct Case {
    const char* fault;
    const char* pattern;  // one letter per transaction: o acknowledged, x refused
  };
  const Case cases[] = {{"flaky=1", "xxxx"}, {"flaky=2", "oxoxox"}, {"flaky=3", "ooxoox"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    Fixture f(c.fault);
    std::string seen;
    // The pattern's length sets the number of transactions; its closing zero ends the loop.
    for (size_t i = 0; c.pattern[i] != 0; ++i) {
      // Reads (with their repeated START) and writes each count once;
      // traffic to another address does not count.
      EXPECT_FALSE(f.master.Write(0xA0, 0x00, {}));
      // Reads and writes take turns, so flaky=3 refuses a read (i = 2) and a write (i = 5). A read
      // sends the chip's address twice; if both counted, flaky=2 would refuse the very first read,
      // and the pattern would not begin with o.
      const bool ok = i % 2 == 0 ? f.master.Read(0xD0, 0x08, 2).has_value() : f.master.Write(0xD0, 0x08, {7});
      seen += ok ? 'o' : 'x';
    }
    EXPECT_EQ(seen, c.pattern);
  }
}

TEST(Faults, ParsesValidLists) {
  struct Case {
    const char* text;
    bool absent, nackAddress, stuckSda, interruptedRead;
    // Zero means the fault is off, which is why nack-data=0 and flaky=0 are refused as input
    // further down.
    uint32_t nackDataByte, flakyEvery;
  };
  // 65535 is the highest count taken, 65536 being refused below. Leading zeros do not change the
  // base: 007 is 7.
  const Case cases[] = {
      {"", false, false, false, false, 0, 0},
      {"absent", true, false, false, false, 0, 0},
      {"nack-addr", false, true, false, false, 0, 0},
      {"stuck-sda,nack-data=65535", false, false, true, false, 65535, 0},
      {"flaky=1,nack-addr,nack-data=007", false, true, false, false, 7, 1},
      {"interrupted-read,flaky=2", false, false, false, true, 0, 2},
  };
  for (const Case& c : cases) {
    sim::FaultSet faults;
    std::string error;
    ASSERT_TRUE(sim::ParseFaults(c.text, faults, error)) << c.text << ": " << error;
    EXPECT_EQ(faults.absent, c.absent) << c.text;
    EXPECT_EQ(faults.nackAddress, c.nackAddress) << c.text;
    EXPECT_EQ(faults.stuckSda, c.stuckSda) << c.text;
    EXPECT_EQ(faults.interruptedRead, c.interruptedRead) << c.text;
    EXPECT_EQ(faults.nackDataByte, c.nackDataByte) << c.text;
    EXPECT_EQ(faults.flakyEvery, c.flakyEvery) << c.text;
  }
}

// Stands in for getenv: nullptr means unset. The map is copied into the returned function, so the
// pointers it gives out stay valid as long as that function does, even when the caller passed a
// temporary map.
sim::EnvironmentLookup LookupFrom(const std::map<std::string, std::string>& variables) {
  return [variables](const char* name) -> const char* {
    const auto it = variables.find(name);
    return it == variables.end() ? nullptr : it->second.c_str();
  };
}

TEST(BenchConfig, ReadsEveryVariable) {
  sim::BenchConfig config;
  std::string error;
  ASSERT_TRUE(sim::ParseBenchConfig(LookupFrom({{"WIRELINK_SIM_SUBADDRESS", "5"},
                                                {"WIRELINK_SIM_PORT", "0x3bc"},
                                                {"WIRELINK_SIM_FAULT", "flaky=4"},
                                                {"WIRELINK_SIM_TRACE", "/tmp/t.vcd"},
                                                {"WIRELINK_SIM_TRACE_STEP_NS", "1000"},
                                                {"WIRELINK_SIM_STATE", "/tmp/s"}}),
                                    config, error))
      << error;
  EXPECT_EQ(config.subAddress, 5);
  EXPECT_EQ(config.chipPort, 0x3BC);
  EXPECT_EQ(config.faults.flakyEvery, 4u);
  EXPECT_EQ(config.tracePath, "/tmp/t.vcd");
  EXPECT_EQ(config.traceStepNs, 1000);
  EXPECT_EQ(config.statePath, "/tmp/s");

  // Parses into the config that the first call filled, so the defaults below show that old values
  // are overwritten. Three variables are empty here and the other three are unset, and both come
  // out alike.
  ASSERT_TRUE(sim::ParseBenchConfig(
      LookupFrom({{"WIRELINK_SIM_PORT", ""}, {"WIRELINK_SIM_SUBADDRESS", ""}, {"WIRELINK_SIM_TRACE_STEP_NS", ""}}),
      config, error));
  EXPECT_EQ(config.subAddress, 0) << "unset or empty: the defaults";
  EXPECT_EQ(config.chipPort, 0x378);
  EXPECT_EQ(config.faults.flakyEvery, 0u);
  EXPECT_EQ(config.tracePath, "");
  EXPECT_EQ(config.traceStepNs, 100) << "10 MHz";
  EXPECT_EQ(config.statePath, "");
}

// The first sub-address is the bench's main chip and the rest follow in the order given, repeats
// included: 3,0,3 gives 3 and then {0, 3}. EEPROM addresses are hexadecimal with one or two
// digits, in either case.
TEST(BenchConfig, ReadsListsOfChipsAndDevices) {
  sim::BenchConfig config;
  std::string error;
  ASSERT_TRUE(sim::ParseBenchConfig(LookupFrom({{"WIRELINK_SIM_SUBADDRESS", "3,0,3"},
                                                {"WIRELINK_SIM_DEVICES", "eeprom@0x50,eeprom@0X6f,eeprom@0x8"}}),
                                    config, error))
      << error;
  EXPECT_EQ(config.subAddress, 3);
  EXPECT_EQ(config.moreSubAddresses, (std::vector<uint8_t>{0, 3}));
  using Kind = sim::DeviceSetting::Kind;
  EXPECT_EQ(config.devices,
            (std::vector<sim::DeviceSetting>{{Kind::kEeprom, 0x50}, {Kind::kEeprom, 0x6F}, {Kind::kEeprom, 0x08}}));

  // The same config again: lists left from the call above must be emptied, not added to.
  ASSERT_TRUE(sim::ParseBenchConfig(LookupFrom({{"WIRELINK_SIM_SUBADDRESS", "6"}}), config, error));
  EXPECT_EQ(config.subAddress, 6);
  EXPECT_TRUE(config.moreSubAddresses.empty()) << "one value: one chip, as ever";
  EXPECT_TRUE(config.devices.empty());
}

// The base is hexadecimal, with or without 0x, and takes up three ports. FFFD is the last that
// fits, ending at FFFF. 375 and 37B just clear 378 to 37A, while 379 falls inside it and 3BA
// reaches 3BC, so those two are refused below.
TEST(BenchConfig, TakesAnyPortBaseThatFitsBesideTheLegacyOnes) {
  const std::pair<const char*, uint16_t> cases[] = {
      {"E010", 0xE010}, {"0xd010", 0xD010}, {"3F8", 0x3F8}, {"100", 0x100},
      {"FFFD", 0xFFFD}, {"37B", 0x37B},     {"375", 0x375}, {"278", 0x278},
  };
  for (const auto& [text, base] : cases) {
    sim::BenchConfig config;
    std::string error;
    ASSERT_TRUE(sim::ParseBenchConfig(LookupFrom({{"WIRELINK_SIM_PORT", text}}), config, error)) << text << error;
    EXPECT_EQ(config.chipPort, base) << text;
  }
}

TEST(BenchConfig, RejectsHostileValuesNamingTheCulprit) {
  struct Case {
    const char* variable;
    const char* value;
    const char* culprit;  // must appear in the message
  };
  // Nothing is trimmed or guessed: spaces, signs, trailing characters and empty items are errors,
  // and the quoted culprit is the smallest piece that explains the refusal where a list can be
  // taken apart, as ' 3' in '0, 3'.
  const Case cases[] = {
      {"WIRELINK_SIM_SUBADDRESS", "8", "'8'"},
      {"WIRELINK_SIM_SUBADDRESS", "-1", "'-1'"},
      {"WIRELINK_SIM_SUBADDRESS", "1 ", "'1 '"},
      {"WIRELINK_SIM_SUBADDRESS", "0x1", "'0x1'"},
      {"WIRELINK_SIM_SUBADDRESS", "10", "'10'"},
      {"WIRELINK_SIM_SUBADDRESS", "0,8", "'8'"},
      {"WIRELINK_SIM_SUBADDRESS", "0,", "'0,'"},
      {"WIRELINK_SIM_SUBADDRESS", ",3", "',3'"},
      {"WIRELINK_SIM_SUBADDRESS", "0, 3", "' 3'"},
      {"WIRELINK_SIM_SUBADDRESS", "0;3", "'0;3'"},
      {"WIRELINK_SIM_SUBADDRESS", "0,1,2,3,4,5,6,7,0", "more than 8 chips"},
      {"WIRELINK_SIM_DEVICES", "eeprom", "'eeprom'"},
      {"WIRELINK_SIM_DEVICES", "eeprom@50", "'eeprom@50'"},
      {"WIRELINK_SIM_DEVICES", "eeprom@0x", "'eeprom@0x'"},
      {"WIRELINK_SIM_DEVICES", "eeprom@0x5g", "'eeprom@0x5g'"},
      {"WIRELINK_SIM_DEVICES", "eeprom@0x050", "'eeprom@0x050'"},
      {"WIRELINK_SIM_DEVICES", "eeprom@0x07", "reserved"},
      {"WIRELINK_SIM_DEVICES", "eeprom@0x78", "reserved"},
      {"WIRELINK_SIM_DEVICES", "eeprom@0x7F", "'eeprom@0x7F'"},
      {"WIRELINK_SIM_DEVICES", "eeprom@0x50 ", "'eeprom@0x50 '"},
      {"WIRELINK_SIM_DEVICES", "EEPROM@0x50", "unknown kind 'EEPROM'"},
      {"WIRELINK_SIM_DEVICES", "flash@0x50", "unknown kind 'flash'"},
      {"WIRELINK_SIM_DEVICES", "eeprom@0x50,", "empty entry"},
      {"WIRELINK_SIM_DEVICES", ",eeprom@0x50", "empty entry"},
      {"WIRELINK_SIM_DEVICES", "eeprom@0x50,eeprom@0x50", "listed twice"},
      {"WIRELINK_SIM_PORT", "0", "'0'"},
      {"WIRELINK_SIM_PORT", "0x", "'0x'"},
      {"WIRELINK_SIM_PORT", "FFFE", "'FFFE'"},
      {"WIRELINK_SIM_PORT", "1", "'1'"},
      {"WIRELINK_SIM_PORT", "FF", "'FF'"},
      {"WIRELINK_SIM_PORT", "379", "'379'"},
      {"WIRELINK_SIM_PORT", "3BA", "'3BA'"},
      {"WIRELINK_SIM_PORT", "x378", "'x378'"},
      {"WIRELINK_SIM_PORT", " 378", "' 378'"},
      {"WIRELINK_SIM_PORT", "10378", "'10378'"},
      {"WIRELINK_SIM_PORT", "-378", "'-378'"},
      {"WIRELINK_SIM_FAULT", "bogus", "'bogus'"},
      {"WIRELINK_SIM_FAULT", "ABSENT", "'ABSENT'"},
      {"WIRELINK_SIM_FAULT", "absent, flaky=2", "' flaky=2'"},
      {"WIRELINK_SIM_FAULT", "nack-addr,", "empty item"},
      {"WIRELINK_SIM_FAULT", ",nack-addr", "empty item"},
      {"WIRELINK_SIM_FAULT", "nack-data", "'nack-data'"},
      {"WIRELINK_SIM_FAULT", "nack-data=", "'nack-data='"},
      {"WIRELINK_SIM_FAULT", "nack-data=0", "'nack-data=0'"},
      {"WIRELINK_SIM_FAULT", "nack-data=65536", "'nack-data=65536'"},
      {"WIRELINK_SIM_FAULT", "nack-data=99999999999999999999999", "'nack-data=99999999999999999999999'"},
      {"WIRELINK_SIM_FAULT", "nack-data=+1", "'+1'"},
      {"WIRELINK_SIM_FAULT", "nack-data=-1", "'-1'"},
      {"WIRELINK_SIM_FAULT", "nack-data=1x", "'1x'"},
      {"WIRELINK_SIM_FAULT", "flaky=0", "'flaky=0'"},
      {"WIRELINK_SIM_FAULT", "flaky", "'flaky'"},
      {"WIRELINK_SIM_FAULT", "flaky=2=3", "'2=3'"},
      {"WIRELINK_SIM_FAULT", "absent=1", "'absent=1'"},
      {"WIRELINK_SIM_FAULT", "stuck-sda=", "'stuck-sda='"},
      {"WIRELINK_SIM_FAULT", "flaky=2,flaky=3", "'flaky'"},
      {"WIRELINK_SIM_FAULT", "absent,stuck-sda", "'absent'"},
      {"WIRELINK_SIM_FAULT", "interrupted-read=3", "'interrupted-read=3'"},
      {"WIRELINK_SIM_FAULT", "absent,interrupted-read", "'absent'"},
      {"WIRELINK_SIM_TRACE_STEP_NS", "0", "'0'"},
      {"WIRELINK_SIM_TRACE_STEP_NS", "50", "'50'"},
      {"WIRELINK_SIM_TRACE_STEP_NS", "10000", "'10000'"},
      {"WIRELINK_SIM_TRACE_STEP_NS", "100ns", "'100ns'"},
      {"WIRELINK_SIM_TRACE_STEP_NS", "0100", "'0100'"},
      {"WIRELINK_SIM_TRACE_STEP_NS", "-1", "'-1'"},
  };
  for (const Case& c : cases) {
    sim::BenchConfig config;
    // Not the default of 0, so both a reset and a half-finished parse would show in the check
    // after the call.
    config.subAddress = 3;
    std::string error;
    EXPECT_FALSE(sim::ParseBenchConfig(LookupFrom({{c.variable, c.value}}), config, error))
        << c.variable << "=" << c.value;
    EXPECT_NE(error.find(c.variable), std::string::npos) << error;
    EXPECT_NE(error.find(c.culprit), std::string::npos) << error;
    EXPECT_EQ(config.subAddress, 3) << "config untouched on error";
  }
}

}  // namespace
