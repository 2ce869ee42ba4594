// The chip's crystal error: parsing WIRELINK_SIM_PPM and a chip that gains
// or loses exactly that much against the host's clock.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "TestMaster.h"
#include "sim/Bench.h"
#include "sim/Crystal.h"

namespace {

TEST(CrystalPpm, ParsesSignedDecimalsInRange) {
  const struct {
    const char* text;
    int32_t ppm;
  } accepted[] = {{"0", 0}, {"10000", 10000}, {"+25", 25}, {"-100000", -100000}, {"100000", 100000}, {"007", 7}};
  for (const auto& c : accepted) {
    int32_t ppm = 1;
    std::string error;
    EXPECT_TRUE(sim::ParsePpm(c.text, ppm, error)) << c.text << ": " << error;
    EXPECT_EQ(ppm, c.ppm) << c.text;
  }
  for (const char* text : {"100001", "-100001", "1e3", "12.5", " 5", "5 ", "-", "+", "--5", "0x10", "ten",
                           "9999999999999999999", "1000000"}) {
    int32_t ppm = 42;
    std::string error;
    EXPECT_FALSE(sim::ParsePpm(text, ppm, error)) << text;
    EXPECT_EQ(ppm, 42) << text;
    EXPECT_NE(error.find("WIRELINK_SIM_PPM"), std::string::npos) << text;
  }
}

TEST(CrystalPpm, MalformedValueFailsTheBenchConfig) {
  const std::map<std::string, std::string> variables{{"WIRELINK_SIM_PPM", "fast"}};
  sim::BenchConfig config;
  std::string error;
  EXPECT_FALSE(sim::ParseBenchConfig(
      [&](const char* name) {
        const auto found = variables.find(name);
        return found == variables.end() ? nullptr : found->second.c_str();
      },
      config, error));
  EXPECT_NE(error.find("'fast'"), std::string::npos) << error;
}

// Seconds the chip counts while the host's clock moves on by hostSeconds.
int64_t ChipSecondsAfter(int32_t ppm, int64_t hostSeconds) {
  auto host = std::make_shared<sim::ManualClock>(simtest::kJune15Noon2024Ns);
  sim::BenchConfig config = simtest::ConfigWith();
  config.ppm = ppm;
  sim::Bench bench(config, host);
  bench.PokeChipRegister(0, 0x00);  // restarts the second now
  bench.PokeChipRegister(1, 0x00);
  bench.PokeChipRegister(2, 0x00);
  host->AdvanceSeconds(hostSeconds);
  const auto bcd = [&](int reg) {
    const uint8_t value = bench.PeekChipRegister(reg);
    return (value >> 4) * 10 + (value & 0x0F);
  };
  return bcd(2) * 3600 + bcd(1) * 60 + bcd(0);
}

TEST(CrystalClock, ChipGainsOrLosesItsPpmAgainstTheHost) {
  // 10000 s of host time: 1% fast gains 100 s, 1% slow loses 100 s, and a
  // fast crystal is just short of its next second one host second earlier.
  EXPECT_EQ(ChipSecondsAfter(0, 10000), 10000);
  EXPECT_EQ(ChipSecondsAfter(10000, 10000), 10100);
  EXPECT_EQ(ChipSecondsAfter(-10000, 10000), 9900);
  EXPECT_EQ(ChipSecondsAfter(100000, 10), 11);
  EXPECT_EQ(ChipSecondsAfter(100, 9999), 9999);  // 0.9999 s gained: not yet a whole second
  EXPECT_EQ(ChipSecondsAfter(100, 10000), 10001);
}

TEST(CrystalClock, ScalesLongSpansWithoutOverflow) {
  auto host = std::make_shared<sim::ManualClock>();
  sim::CrystalClock crystal(host, -100000);
  const int64_t tenYearsNs = int64_t{315360000} * sim::kNsPerSecond;
  host->AdvanceNs(tenYearsNs);
  EXPECT_EQ(crystal.MonotonicNs(), tenYearsNs / 10 * 9);
}

}  // namespace
