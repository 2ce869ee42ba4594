// The VCD trace of the chip's bus: its shape, and an independent decoder
// (sigrok-cli) reading the transactions back out of it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "TempDir.h"
#include "TestMaster.h"
#include "sim/Bench.h"

namespace {

using simtest::ConfigWith;
using simtest::ReadText;
using simtest::SplitLines;
using simtest::TempDir;
using simtest::TestMaster;

constexpr int64_t kStepNs = 5000;  // 5 us per line change: 100 kHz half periods

sim::BenchConfig TraceConfig(const std::string& path, int64_t stepNs = sim::kDefaultTraceStepNs) {
  sim::BenchConfig config = ConfigWith();
  config.tracePath = path;
  config.traceStepNs = stepNs;
  return config;
}

// Checks the body after $enddefinitions: #0 with both wires, then one change
// per strictly increasing timestamp, then a lone timestamp. Returns the
// timestamps.
std::vector<int64_t> CheckBody(const std::vector<std::string>& lines) {
  std::vector<int64_t> stamps;
  size_t i = 0;
  while (i < lines.size() && lines[i] != "$enddefinitions $end") {
    ++i;
  }
  ++i;
  EXPECT_LT(i + 3, lines.size());
  EXPECT_EQ(lines[i], "#0");
  EXPECT_EQ(lines[i + 1], "1!");
  EXPECT_EQ(lines[i + 2], "1\"");
  int64_t last = 0;
  for (i += 3; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i][0], '#') << "line " << i << ": " << lines[i];
    const int64_t stamp = std::stoll(lines[i].substr(1));
    EXPECT_GT(stamp, last) << "line " << i;
    last = stamp;
    stamps.push_back(stamp);
    if (i + 1 < lines.size() && lines[i + 1][0] != '#') {
      ++i;
      EXPECT_TRUE(lines[i] == "0!" || lines[i] == "1!" || lines[i] == "0\"" || lines[i] == "1\"") << lines[i];
    } else if (i + 1 < lines.size()) {
      ADD_FAILURE() << "a timestamp without a change inside the file, line " << i;
    }
  }
  EXPECT_FALSE(lines.empty() || lines.back()[0] != '#') << "the file ends with a lone timestamp";
  return stamps;
}

TEST(VcdTrace, HeaderNamesBothWires) {
  TempDir dir;
  const std::string path = dir.File("t.vcd");
  auto clock = std::make_shared<sim::ManualClock>(simtest::kJune15Noon2024Ns);
  sim::Bench bench(TraceConfig(path), clock);
  bench.Flush();
  const std::string text = ReadText(path);
  EXPECT_NE(text.find("$scope module bus $end"), std::string::npos);
  EXPECT_NE(text.find("$var wire 1 ! scl $end"), std::string::npos);
  EXPECT_NE(text.find("$var wire 1 \" sda $end"), std::string::npos);
  EXPECT_EQ(text.substr(text.find("#0")), "#0\n1!\n1\"\n#1\n");
}

// The timestamps count steps of the chosen size: a START whose SDA falls
// 10 us after the trace began and its SCL 5 us later, then a STOP 5 us after
// that, both of its changes in one instant: the second moves on by a step,
// and so does the end timestamp.
TEST(VcdTrace, TimestampsCountStepsOfTheChosenSize) {
  struct Case {
    int64_t stepNs;
    const char* timescale;
    int64_t sdaFalls;  // timestamps
    int64_t sclFalls;
    int64_t sclRises;
  };
  const Case cases[] = {
      {1, "1ns", 10000, 15000, 20000},
      {10, "10ns", 1000, 1500, 2000},
      {100, "100ns", 100, 150, 200},
      {1000, "1us", 10, 15, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.timescale);
    TempDir dir;
    const std::string path = dir.File("t.vcd");
    auto clock = std::make_shared<sim::ManualClock>(simtest::kJune15Noon2024Ns);
    sim::Bench bench(TraceConfig(path, c.stepNs), clock);
    ASSERT_EQ(bench.SetupError(), "");
    TestMaster timed(bench, 0x378, [&clock] { clock->AdvanceNs(kStepNs); });
    timed.Start();
    TestMaster instant(bench);
    instant.Scl(true);
    instant.Sda(true);  // a STOP in the same instant
    bench.Flush();
    const std::string text = ReadText(path);
    EXPECT_NE(text.find(std::string("$timescale ") + c.timescale + " $end"), std::string::npos) << text;
    EXPECT_EQ(CheckBody(SplitLines(text)),
              (std::vector<int64_t>{c.sdaFalls, c.sclFalls, c.sclRises, c.sclRises + 1, c.sclRises + 2}));
  }
}

TEST(VcdTrace, AStepAVcdCannotHaveIsRefused) {
  TempDir dir;
  const std::string path = dir.File("t.vcd");
  auto clock = std::make_shared<sim::ManualClock>(simtest::kJune15Noon2024Ns);
  sim::Bench bench(TraceConfig(path, 50), clock);
  EXPECT_NE(bench.SetupError().find("50 ns"), std::string::npos) << bench.SetupError();
}

TEST(VcdTrace, EveryChangeHasItsOwnIncreasingRealTimestamp) {
  TempDir dir;
  const std::string path = dir.File("t.vcd");
  auto clock = std::make_shared<sim::ManualClock>(simtest::kJune15Noon2024Ns);
  sim::Bench bench(TraceConfig(path), clock);
  TestMaster timed(bench, 0x378, [&clock] { clock->AdvanceNs(kStepNs); });
  ASSERT_TRUE(timed.Write(0xD0, 0x10, {0x42}));
  bench.Flush();
  const std::vector<int64_t> first = CheckBody(SplitLines(ReadText(path)));
  ASSERT_GT(first.size(), 50u);
  // START: SDA high and SCL high change nothing, SDA falls at the third step.
  EXPECT_EQ(first[0], 2 * kStepNs / sim::kDefaultTraceStepNs);
  EXPECT_EQ(first[1], 3 * kStepNs / sim::kDefaultTraceStepNs);
  // After a flush more changes follow in place of the end timestamp; those
  // that come in one step (the clock standing still) are one step apart.
  TestMaster instant(bench);
  ASSERT_TRUE(instant.Write(0xD0, 0x10, {0x43}));
  bench.Flush();
  const std::vector<int64_t> both = CheckBody(SplitLines(ReadText(path)));
  ASSERT_GT(both.size(), first.size() + 50);
  const size_t resumed = first.size() - 1;  // the first end timestamp is gone
  EXPECT_EQ(both[resumed - 1], first[resumed - 1]);
  EXPECT_GT(both[resumed], first.back());
  for (size_t i = resumed + 1; i < both.size(); ++i) {
    EXPECT_EQ(both[i], both[i - 1] + 1) << i;
  }
}

TEST(VcdTrace, ChangesOnOtherPortsAreNotTraced) {
  TempDir dir;
  const std::string path = dir.File("t.vcd");
  auto clock = std::make_shared<sim::ManualClock>(simtest::kJune15Noon2024Ns);
  sim::Bench bench(TraceConfig(path), clock);
  TestMaster other(bench, 0x278);
  other.Write(0xD0, 0x10, {0x42});
  bench.Flush();
  EXPECT_EQ(CheckBody(SplitLines(ReadText(path))).size(), 1u);
}

bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path != nullptr ? path : "");
  for (std::string folder; std::getline(folders, folder, ':');) {
    if (!folder.empty() && ::access((folder + "/" + program).c_str(), X_OK) == 0) {
      return true;
    }
  }
  return false;
}

// The decoder's annotation lines, without the "i2c-1: " prefix.
std::vector<std::string> Decode(const std::string& vcd, const TempDir& dir) {
  const std::string errors = dir.File("sigrok.err");
  const std::string command = "sigrok-cli -I vcd -i '" + vcd +
                              "' -P i2c:scl=scl:sda=sda:address_format=unshifted -A i2c=addr-data 2>'" + errors + "'";
  std::vector<std::string> lines;
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) {
    ADD_FAILURE() << "cannot run sigrok-cli";
    return lines;
  }
  std::string output;
  char buffer[4096];
  size_t size;
  while ((size = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
    output.append(buffer, size);
  }
  EXPECT_EQ(::pclose(pipe), 0);
  EXPECT_EQ(ReadText(errors), "");
  for (const std::string& line : SplitLines(output)) {
    const std::string prefix = "i2c-1: ";
    lines.push_back(line.rfind(prefix, 0) == 0 ? line.substr(prefix.size()) : line);
  }
  EXPECT_FALSE(lines.empty()) << "sigrok-cli decoded nothing";
  return lines;
}

// The same transactions decode alike at every step: 5 us phases are 5000,
// 50 and 5 steps.
TEST(VcdTrace, SigrokDecodesTheTransactions) {
  if (!OnPath("sigrok-cli")) {
    GTEST_SKIP() << "sigrok-cli is not on PATH";
  }
  const std::vector<std::string> expected = {
      "Start",
      "Write",
      "Address write: D0",
      "ACK",
      "Data write: 10",
      "ACK",
      "Data write: 42",
      "ACK",
      "Data write: 99",
      "ACK",
      "Stop",
      "Start",
      "Write",
      "Address write: D0",
      "ACK",
      "Data write: 10",
      "ACK",
      "Start repeat",
      "Read",
      "Address read: D1",
      "ACK",
      "Data read: 42",
      "ACK",
      "Data read: 99",
      "ACK",
      "Stop",
      "Start",
      "Write",
      "Address write: D4",
      "NACK",
      "Stop",
  };
  for (const int64_t stepNs : {int64_t{1}, sim::kDefaultTraceStepNs, int64_t{1000}}) {
    SCOPED_TRACE(testing::Message() << stepNs << " ns per step");
    TempDir dir;
    const std::string path = dir.File("t.vcd");
    auto clock = std::make_shared<sim::ManualClock>(simtest::kJune15Noon2024Ns);
    sim::Bench bench(TraceConfig(path, stepNs), clock);
    TestMaster master(bench, 0x378, [&clock] { clock->AdvanceNs(kStepNs); });
    ASSERT_TRUE(master.Write(0xD0, 0x10, {0x42, 0x99}));
    ASSERT_TRUE(master.Read(0xD0, 0x10, 2));
    EXPECT_FALSE(master.Write(0xD4, 0x10, {}));
    bench.Flush();
    EXPECT_EQ(Decode(path, dir), expected);
  }
}

}  // namespace
