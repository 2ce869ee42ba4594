// Why a transfer failed, as the engine keeps it: the engine on the simulated
// bench, each case with a fault of the bench's own, a fresh bench per case.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "CallFailure.h"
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

// Anyone may lock the state file's folder (`flock /tmp sleep inf`): a
// transfer waits for the lock only so long, then fails saying who holds it,
// and keeps nothing. Once the holder lets go, the bench works again.
TEST(FailureCause, AStateLockedByAnotherProcessFailsTheTransferInsteadOfWaiting) {
  std::string pattern = ::testing::TempDir() + "horalux_locked_XXXXXX";
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const std::filesystem::path folder = pattern;
  sim::BenchConfig config;
  config.statePath = (folder / "chip.state").string();
  config.stateLockWaitMs = 200;
  sim::Bench bench(config);
  ASSERT_EQ(bench.SetupError(), "");
  BenchService service(bench);
  LptDevice device(0, [](uint32_t) {});
  ASSERT_EQ(device.Open(0x378), kPortOk);

  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t holder = fork();
  if (holder == 0) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    const char locked = fd >= 0 && flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
    if (write(ready[1], &locked, 1) != 1) _exit(1);
    pause();
    _exit(0);
  }
  char locked = 0;
  ASSERT_EQ(read(ready[0], &locked, 1), 1);
  ASSERT_EQ(locked, 'y');

  const auto start = std::chrono::steady_clock::now();
  const uint8_t bytes[2] = {0x11, 0x22};
  {
    CallScope scope;
    EXPECT_FALSE(device.WriteRegisters(0, 8, 2, bytes, nullptr, 0));
    const FailureRecord& record = scope.Record();
    EXPECT_EQ(record.cause, WIRELINK_CAUSE_PORT_BUSY) << WirelinkCauseToken(record.cause);
    EXPECT_EQ(record.written, 0u);
    EXPECT_NE(record.detail.find("state locked by "), std::string::npos) << record.detail;
    // Named when the kernel's list of locks tells (it may not on every file system).
    if (record.detail.find("another process") == std::string::npos) {
      EXPECT_NE(record.detail.find("process " + std::to_string(holder)), std::string::npos) << record.detail;
    }
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3)) << "the lock was waited for too long";
  EXPECT_FALSE(std::filesystem::exists(folder / "chip.state")) << "nothing was saved";
  EXPECT_EQ(bench.PeekChipRegister(8), 0x00) << "nor kept by the chip";

  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  CallScope scope;
  EXPECT_TRUE(device.WriteRegisters(0, 8, 2, bytes, nullptr, 0)) << scope.Record().detail;
  std::ifstream file(folder / "chip.state");
  std::stringstream text;
  text << file.rdbuf();
  EXPECT_NE(text.str().find("\nram 1122"), std::string::npos) << text.str();
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace wirelink::testing
