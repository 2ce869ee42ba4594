// SPDX-License-Identifier: MIT
// More than one device on the bench's bus: several clock chips, the EEPROM,
// devices that share an address, and the EEPROM's bytes in the state file.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "TempDir.h"
#include "TestMaster.h"
#include "sim/Bench.h"
#include "sim/StateFile.h"

namespace {

using simtest::ConfigWith;
using simtest::ReadText;
using simtest::TempDir;
using simtest::TestMaster;
using simtest::WriteText;
using Bytes = std::vector<uint8_t>;
using Ending = TestMaster::Ending;

constexpr uint8_t kEeprom = 0xA0;  // the EEPROM at 7-bit 0x50, as a write address

sim::BenchConfig WithDevices(std::vector<uint8_t> moreSubAddresses, std::vector<uint8_t> eeproms,
                             const char* faults = "") {
  sim::BenchConfig config = ConfigWith(faults);
  config.moreSubAddresses = std::move(moreSubAddresses);
  for (const uint8_t address : eeproms) {
    config.devices.push_back({sim::DeviceSetting::Kind::kEeprom, address});
  }
  return config;
}

struct Fixture {
  std::shared_ptr<sim::ManualClock> clock = std::make_shared<sim::ManualClock>(simtest::kJune15Noon2024Ns);
  sim::Bench bench;
  TestMaster master;
  explicit Fixture(sim::BenchConfig config) : bench(std::move(config), clock), master(bench) {}
};

// START, the read address, count bytes from where the device's pointer stands; STOP.
Bytes ReadOn(TestMaster& master, uint8_t address, size_t count) {
  master.Start();
  Bytes bytes;
  if (master.Send(static_cast<uint8_t>(address | 1))) {
    for (size_t i = 0; i < count; ++i) bytes.push_back(master.Receive(i + 1 < count));
  }
  master.Stop();
  return bytes;
}

TEST(Devices, ChipsAtEachSubAddressAnswerWithTheirOwnRegisters) {
  Fixture f(WithDevices({3}, {}));
  ASSERT_TRUE(f.master.Write(0xD0, 0x08, {0x11, 0x12}));
  ASSERT_TRUE(f.master.Write(0xD6, 0x08, {0x31}));
  EXPECT_FALSE(f.master.Write(0xD2, 0x08, {0x21})) << "no chip at sub-address 1";
  EXPECT_EQ(f.master.Read(0xD0, 0x08, 2), (Bytes{0x11, 0x12}));
  EXPECT_EQ(f.master.Read(0xD6, 0x08, 2), (Bytes{0x31, 0x00}));
  EXPECT_EQ(f.bench.PeekChipRegister(0x08), 0x11) << "the first chip is the bench's chip";
  EXPECT_EQ(f.master.Read(0xD6, 0x00, 3), f.master.Read(0xD0, 0x00, 3)) << "both tell the host's time";
}

TEST(Devices, FaultsAreTheFirstChipsAlone) {
  Fixture f(WithDevices({3}, {0x50}, "nack-addr"));
  EXPECT_FALSE(f.master.Write(0xD0, 0x08, {0x11}));
  EXPECT_TRUE(f.master.Write(0xD6, 0x08, {0x31}));
  EXPECT_TRUE(f.master.Write(kEeprom, 0x08, {0x51}));

  Fixture absent(WithDevices({3}, {0x50}, "absent"));
  EXPECT_FALSE(absent.bench.HasChip());
  EXPECT_FALSE(absent.master.Write(0xD0, 0x08, {0x11}));
  EXPECT_TRUE(absent.master.Write(0xD6, 0x08, {0x31}));
  EXPECT_EQ(absent.master.Read(kEeprom, 0x08, 1), (Bytes{0xFF}));
}

TEST(Eeprom, AnswersAtItsAddressAndStartsErased) {
  Fixture f(WithDevices({}, {0x50}));
  EXPECT_EQ(f.master.Read(kEeprom, 0x00, 4), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_FALSE(f.master.Write(0xA2, 0x00, {0x01})) << "7-bit 0x51: nobody";
  EXPECT_TRUE(f.master.Write(0xD0, 0x08, {0x42})) << "the chip is still there";
  EXPECT_EQ(f.master.Read(kEeprom, 0x08, 1), (Bytes{0xFF}));
}

TEST(Eeprom, PageWriteWrapsWithinItsEightBytePage) {
  Fixture f(WithDevices({}, {0x50}));
  // From 0x0E: 0x0E, 0x0F, then round to 0x08... of the page 0x08-0x0F.
  ASSERT_TRUE(f.master.Write(kEeprom, 0x0E, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(f.master.Read(kEeprom, 0x06, 12), (Bytes{0xFF, 0xFF, 3, 4, 5, 6, 7, 8, 9, 10, 0xFF, 0xFF}));
  // The word address stands after the last byte written, inside the page.
  ASSERT_TRUE(f.master.Write(kEeprom, 0x0C, {0x55}));
  EXPECT_EQ(ReadOn(f.master, kEeprom, 1), (Bytes{8}));
}

TEST(Eeprom, SequentialReadWrapsFrom255ToZero) {
  Fixture f(WithDevices({}, {0x50}));
  ASSERT_TRUE(f.master.Write(kEeprom, 0xFE, {0xAB, 0xCD}));
  ASSERT_TRUE(f.master.Write(kEeprom, 0x00, {0x12, 0x34}));
  for (const Ending ending : {Ending::kStopAsNinthClock, Ending::kNack}) {
    EXPECT_EQ(f.master.Read(kEeprom, 0xFE, 4, ending), (Bytes{0xAB, 0xCD, 0x12, 0x34}));
  }
}

TEST(Eeprom, RandomReadAndReadsThatCarryOn) {
  Fixture f(WithDevices({}, {0x50}));
  ASSERT_TRUE(f.master.Write(kEeprom, 0x40, {0x10, 0x11, 0x12, 0x13}));
  EXPECT_EQ(f.master.Read(kEeprom, 0x42, 1), (Bytes{0x12})) << "word address, repeated START, read";
  EXPECT_EQ(ReadOn(f.master, kEeprom, 1), (Bytes{0x13})) << "a read on its own carries on";
  // A write of the word address alone, ended by a STOP, sets it too.
  f.master.Start();
  ASSERT_TRUE(f.master.Send(kEeprom));
  ASSERT_TRUE(f.master.Send(0x41));
  f.master.Stop();
  EXPECT_EQ(ReadOn(f.master, kEeprom, 2), (Bytes{0x11, 0x12}));
}

TEST(Eeprom, AWriteEndedByARepeatedStartIsNotWritten) {
  Fixture f(WithDevices({}, {0x50}));
  f.master.Start();
  ASSERT_TRUE(f.master.Send(kEeprom));
  ASSERT_TRUE(f.master.Send(0x20));
  ASSERT_TRUE(f.master.Send(0x77));
  f.master.Start();  // no STOP: no write cycle
  ASSERT_TRUE(f.master.Send(kEeprom | 1));
  f.master.Receive(false);
  f.master.Stop();
  EXPECT_EQ(f.master.Read(kEeprom, 0x20, 1), (Bytes{0xFF}));
}

// Two devices answer at one address: SDA carries the AND of their bits, and
// both go on in step with the bus.
TEST(Devices, TwoAtOneAddressGiveTheAndOfTheirBytes) {
  Fixture f(WithDevices({0}, {}));
  ASSERT_TRUE(f.master.Write(0xD0, 0x08, {0xA5, 0x0F})) << "both chips take it";
  f.bench.PokeChipRegister(0x08, 0x3C);  // the first chip's alone
  f.bench.PokeChipRegister(0x09, 0xFF);
  EXPECT_EQ(f.master.Read(0xD0, 0x08, 2), (Bytes{0x24, 0x0F}));
  EXPECT_TRUE(f.bench.SdaHigh(0x378));
  EXPECT_EQ(f.master.Read(0xD0, 0x09, 1), (Bytes{0x0F}));
}

TEST(Devices, AnEepromAtTheChipsAddressSharesIt) {
  TempDir dir;
  const std::string path = dir.File("bench.state");
  sim::StoredState stored;
  stored.eeproms[0x68].fill(0xFF);
  stored.eeproms[0x68][0x08] = 0xF5;
  stored.eeproms[0x68][0x09] = 0x3C;
  WriteText(path, sim::FormatState(stored));
  sim::BenchConfig config = WithDevices({}, {0x68});
  config.statePath = path;
  Fixture f(std::move(config));
  ASSERT_EQ(f.bench.SetupError(), "");
  f.bench.PokeChipRegister(0x08, 0x5F);
  f.bench.PokeChipRegister(0x09, 0xC3);
  EXPECT_EQ(f.master.Read(0xD0, 0x08, 2), (Bytes{0x55, 0x00}));
}

TEST(Eeprom, KeepsItsBytesInTheStateFileBesideTheChips) {
  TempDir dir;
  const std::string path = dir.File("bench.state");
  const auto config = [&path](std::vector<uint8_t> eeproms) {
    sim::BenchConfig made = WithDevices({}, std::move(eeproms));
    made.statePath = path;
    return made;
  };
  {
    Fixture f(config({0x50, 0x57}));
    ASSERT_EQ(f.bench.SetupError(), "");
    ASSERT_TRUE(f.master.Write(kEeprom, 0x80, {0xDE, 0xAD}));
    ASSERT_TRUE(f.master.Write(0xD0, 0x08, {0x5A}));
    // Saved at the STOP; an EEPROM as fresh as ever takes no line.
    const std::string saved = ReadText(path);
    EXPECT_NE(saved.find("\neeprom@0x50 ffff"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("eeprom@0x57"), std::string::npos) << saved;
  }
  {
    // A bench without the EEPROM leaves its line alone.
    Fixture f(config({}));
    ASSERT_TRUE(f.master.Write(0xD0, 0x09, {0x5B}));
    EXPECT_NE(ReadText(path).find("\neeprom@0x50 "), std::string::npos);
  }
  Fixture f(config({0x50}));
  EXPECT_EQ(f.master.Read(kEeprom, 0x7F, 4), (Bytes{0xFF, 0xDE, 0xAD, 0xFF}));
  EXPECT_EQ(f.master.Read(0xD0, 0x08, 2), (Bytes{0x5A, 0x5B}));
}

TEST(Eeprom, AStateFileFromBeforeEepromsLoadsWithAFreshOne) {
  TempDir dir;
  const std::string path = dir.File("chip.state");
  sim::StoredState old;
  old.ram[0] = 0x77;
  const std::string text = sim::FormatState(old);
  ASSERT_EQ(text.find("eeprom"), std::string::npos);
  WriteText(path, text);
  sim::BenchConfig config = WithDevices({}, {0x50});
  config.statePath = path;
  std::vector<std::string> messages;
  config.debug = [&messages](const std::string& message) { messages.push_back(message); };
  Fixture f(std::move(config));
  ASSERT_EQ(f.bench.SetupError(), "");
  EXPECT_TRUE(messages.empty()) << messages.front();
  EXPECT_EQ(f.master.Read(0xD0, 0x08, 1), (Bytes{0x77}));
  EXPECT_EQ(f.master.Read(kEeprom, 0x00, 2), (Bytes{0xFF, 0xFF}));
}

// A save that fails leaves the EEPROM as the file keeps it, as it does the chip.
TEST(Eeprom, AWriteThatCannotBeSavedIsNotKept) {
  TempDir dir;
  const std::string path = dir.File("bench.state");
  sim::BenchConfig config = WithDevices({}, {0x50});
  config.statePath = path;
  config.stateLockWaitMs = 10;
  Fixture f(std::move(config));
  ASSERT_TRUE(f.master.Write(kEeprom, 0x00, {0x01}));
  std::filesystem::remove(path);
  std::filesystem::create_directory(path);  // no save can replace it
  EXPECT_TRUE(f.master.Write(kEeprom, 0x00, {0x02})) << "acknowledged before the STOP fails";
  EXPECT_EQ(f.master.Read(kEeprom, 0x00, 1), (Bytes{0x01}));
}

}  // namespace
