// Why a transfer failed, as the engine keeps it: the engine on the simulated
// bench, each case with a fault of the bench's own, a fresh bench per case.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DriverState.h"
#include "LptDevice.h"
#include "backends/SimDriver.h"
#include "sim/Bench.h"
#include "sim/Faults.h"

namespace wirelink::testing {
namespace {

// Hands the engine the bench's port as the process's driver.
class BenchService : public DriverService {
 public:
  explicit BenchService(sim::Bench& bench) : bench(bench) {
    ResetDriverForTesting();
    SetDriverServiceForTesting(this);
  }
  ~BenchService() override {
    ResetDriverForTesting();
    SetDriverServiceForTesting(nullptr);
  }
  bool UsesDriver() override { return true; }
  bool DriverPath(std::string& path) override {
    path = "bench";
    return true;
  }
  std::unique_ptr<PortDriver> Install(const std::string&, const std::string&) override {
    return std::make_unique<SimDriver>(bench);
  }
  void Remove(const std::string&) override {}

 private:
  sim::Bench& bench;
};

enum class Transfer { kWrite, kRead };

struct Step {
  Transfer transfer;
  WirelinkCause cause;  // WIRELINK_CAUSE_NONE: the transfer goes through
};

TEST(FailureCause, EachFaultOfTheBenchIsNamedByItsCause) {
  constexpr WirelinkCause kNone = WIRELINK_CAUSE_NONE;
  constexpr WirelinkCause kAddress = WIRELINK_CAUSE_ADDRESS_NOT_ACKNOWLEDGED;
  constexpr WirelinkCause kData = WIRELINK_CAUSE_DATA_NOT_ACKNOWLEDGED;
  constexpr WirelinkCause kHeld = WIRELINK_CAUSE_BUS_HELD_LOW;
  constexpr WirelinkCause kPort = WIRELINK_CAUSE_PORT_REQUEST_FAILED;
  const struct {
    const char* faults;
    std::vector<Step> steps;
  } cases[] = {
      {"", {{Transfer::kWrite, kNone}, {Transfer::kRead, kNone}}},
      {"absent", {{Transfer::kWrite, kAddress}, {Transfer::kRead, kAddress}}},
      {"nack-addr", {{Transfer::kWrite, kAddress}, {Transfer::kRead, kAddress}}},
      // The register address is acknowledged; the first data byte is not.
      {"nack-data=1", {{Transfer::kWrite, kData}, {Transfer::kRead, kNone}}},
      {"nack-data=2", {{Transfer::kWrite, kData}, {Transfer::kWrite, kData}}},
      {"stuck-sda", {{Transfer::kWrite, kHeld}, {Transfer::kRead, kHeld}}},
      {"port-flaky=7", {{Transfer::kWrite, kPort}, {Transfer::kRead, kPort}}},
      // Every second transaction refused: a cause lasts only for its transfer.
      {"flaky=2", {{Transfer::kRead, kNone}, {Transfer::kRead, kAddress}, {Transfer::kRead, kNone}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.faults);
    sim::BenchConfig config;
    std::string error;
    ASSERT_TRUE(sim::ParseFaults(c.faults, config.faults, error)) << error;
    sim::Bench bench(config);
    BenchService service(bench);
    LptDevice device(0, [](uint32_t) {});
    ASSERT_EQ(device.Open(0x378), kPortOk);
    int number = 0;
    for (const Step& step : c.steps) {
      SCOPED_TRACE(++number);
      uint8_t bytes[2] = {0x11, 0x22};
      const bool ok = step.transfer == Transfer::kWrite ? device.WriteRegisters(0, 8, 2, bytes, nullptr, 0)
                                                        : device.ReadRegisters(0, 8, 2, bytes, nullptr, 0);
      EXPECT_EQ(ok, step.cause == kNone);
      EXPECT_EQ(device.LastFailure(), step.cause)
          << WirelinkCauseToken(device.LastFailure()) << " instead of " << WirelinkCauseToken(step.cause);
    }
  }
}

}  // namespace
}  // namespace wirelink::testing
