// The chip's battery: the state file across bench instances.
#include <gtest/gtest.h>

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

constexpr int64_t kHourNs = 3600LL * 1000000000LL;

sim::BenchConfig StateConfig(const std::string& path, std::vector<std::string>* messages = nullptr) {
  sim::BenchConfig config = ConfigWith();
  config.statePath = path;
  if (messages != nullptr) {
    config.debug = [messages](const std::string& message) { messages->push_back(message); };
  }
  return config;
}

Bytes RamPattern() {
  Bytes ram;
  for (int i = 0; i < 56; ++i) {
    ram.push_back(static_cast<uint8_t>(i * 37 + 5));
  }
  return ram;
}

TEST(StateFile, KeepsTheBatteryAcrossBenches) {
  TempDir dir;
  const std::string path = dir.File("chip.state");
  {
    auto clock = std::make_shared<sim::ManualClock>(simtest::kJune15Noon2024Ns);
    sim::Bench bench(StateConfig(path), clock);
    ASSERT_EQ(bench.SetupError(), "");
    TestMaster master(bench);
    const Bytes ram = RamPattern();
    for (size_t i = 0; i < ram.size(); i += 4) {
      ASSERT_TRUE(master.Write(0xD0, static_cast<uint8_t>(8 + i), Bytes(ram.begin() + i, ram.begin() + i + 4)));
    }
    // Flag set, 11:30:25 PM in 12-hour mode, Tuesday (2) on Saturday 15 June.
    ASSERT_TRUE(master.Write(0xD0, 0, {0xA5, 0x30, 0x71, 0x02, 0x15, 0x06, 0x24, 0x93}));
    // Saved at the STOP, before any flush.
    const std::string saved = ReadText(path);
    EXPECT_NE(saved.find("control 93\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("hours-12 1\n"), std::string::npos) << saved;
  }
  // The next run, an hour later on the host, whose zone has moved on by an
  // hour meanwhile (the chip does not follow); its monotonic clock starts anew.
  auto clock = std::make_shared<sim::ManualClock>(simtest::kJune15Noon2024Ns + kHourNs, kHourNs);
  sim::Bench bench(StateConfig(path), clock);
  ASSERT_EQ(bench.SetupError(), "");
  TestMaster master(bench);
  EXPECT_EQ(master.Read(0xD0, 8, 56), RamPattern());
  EXPECT_EQ(master.Read(0xD0, 0, 8), (Bytes{0xA5, 0x30, 0x52, 0x03, 0x16, 0x06, 0x24, 0x93}));
}

TEST(StateFile, MissingFileMeansAFreshChipAndIsWrittenAtFlush) {
  TempDir dir;
  const std::string path = dir.File("chip.state");
  auto clock = std::make_shared<sim::ManualClock>(simtest::kJune15Noon2024Ns, 2 * kHourNs);
  sim::Bench bench(StateConfig(path), clock);
  EXPECT_EQ(bench.SetupError(), "");
  EXPECT_EQ(bench.PeekChipRegister(2), 0x14) << "the host's local time";
  EXPECT_EQ(bench.PeekChipRegister(8), 0x00);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{});
  TestMaster master(bench);
  master.Read(0xD0, 0, 7);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{}) << "a read changes nothing";
  bench.Flush();
  sim::StoredState stored;
  ASSERT_TRUE(sim::ParseState(ReadText(path), stored)) << ReadText(path);
  EXPECT_EQ(stored.clockOffsetNs, 2 * kHourNs) << "kept against UTC";
}

TEST(StateFile, UnparsableFileIsMovedAsideAndTheChipStartsFresh) {
  const std::string valid = sim::FormatState(sim::StoredState{});
  const std::string cases[] = {
      "",
      "garbage\n",
      "horalux-sim-state 2\n" + valid.substr(valid.find('\n') + 1),
      valid.substr(0, valid.size() - 1),    // no final newline
      valid.substr(0, valid.rfind("ram")),  // a key missing
      valid + "control 00\n",               // a key twice
      valid + "colour blue\n",              // an unknown key
      valid.substr(0, valid.find("control")) + "control 0g\n" + valid.substr(valid.find("ram")),
      valid.substr(0, valid.find("weekday")) + "weekday-shift 7\n" + valid.substr(valid.find("control")),
      valid.substr(0, valid.find("hours-12")) + "hours-12 yes\n" + valid.substr(valid.find("seconds")),
      valid.substr(0, valid.find("clock")) + "clock-offset-ns 12a\n" + valid.substr(valid.find("hours")),
      valid.substr(0, valid.size() - 3) + "\n",  // RAM one digit short
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    TempDir dir;
    const std::string path = dir.File("chip.state");
    WriteText(path, text);
    std::vector<std::string> messages;
    auto clock = std::make_shared<sim::ManualClock>(simtest::kJune15Noon2024Ns);
    {
      sim::Bench bench(StateConfig(path, &messages), clock);
      EXPECT_EQ(bench.SetupError(), "");
      EXPECT_EQ(bench.PeekChipRegister(2), 0x12) << "the host's time";
      EXPECT_EQ(ReadText(path + ".corrupt"), text);
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_NE(messages[0].find(path + ".corrupt"), std::string::npos) << messages[0];
    }
    sim::StoredState stored;
    EXPECT_TRUE(sim::ParseState(ReadText(path), stored)) << "a fresh state replaces it";
  }
}

TEST(StateFile, SavesLeaveNoTemporaryFileBehind) {
  TempDir dir;
  const std::string path = dir.File("chip.state");
  auto clock = std::make_shared<sim::ManualClock>(simtest::kJune15Noon2024Ns);
  {
    sim::Bench bench(StateConfig(path), clock);
    TestMaster master(bench);
    for (uint8_t i = 0; i < 5; ++i) {
      ASSERT_TRUE(master.Write(0xD0, 8, {static_cast<uint8_t>(i + 1)}));
      EXPECT_EQ(dir.Names(), std::vector<std::string>{"chip.state"});
    }
    bench.Flush();
  }
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"chip.state"});
}

TEST(StateFile, FilesThatCannotBeSetUpAreReportedAndLeftAlone) {
  TempDir dir;
  auto clock = std::make_shared<sim::ManualClock>(simtest::kJune15Noon2024Ns);
  {
    sim::BenchConfig config = StateConfig(dir.File(""));  // a folder, not a file
    sim::Bench bench(config, clock);
    EXPECT_NE(bench.SetupError(), "");
    EXPECT_TRUE(bench.HasChip());
  }
  EXPECT_EQ(dir.Names(), std::vector<std::string>{});
  {
    sim::BenchConfig config = ConfigWith();
    config.tracePath = dir.File("no/such/folder/t.vcd");
    sim::Bench bench(config, clock);
    EXPECT_NE(bench.SetupError().find("t.vcd"), std::string::npos) << bench.SetupError();
  }
}

}  // namespace
