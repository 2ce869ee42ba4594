// The ppdev back-end against a model of the kernel's parallel-port devices,
// as the kernel behaves: register requests fail with EINVAL unless the port
// is claimed, PPRCONTROL/PPWCONTROL carry only the low four control bits,
// and a PPWCONTROL with bit 5 set reverses the port.
#include <gtest/gtest.h>
#include <linux/ioctl.h>
#include <linux/parport.h>
#include <linux/ppdev.h>

#include <cerrno>
#include <map>
#include <string>

#include "ParallelPort.h"
#include "DriverState.h"
#include "backends/PpdevDriver.h"

namespace wirelink::testing {
namespace {

class FakeKernel : public PpdevSystem {
 public:
  struct Port {
    uint16_t base;
    uint8_t data = 0;
    uint8_t status = 0x78;
    uint8_t control = 0x0C;
    bool reversed = false;
    int claims = 0;
    int modes = PARPORT_MODE_PCSPP | PARPORT_MODE_TRISTATE;
    int dataDirRequests = 0;
  };
  std::map<int, Port> ports;                // by parport number
  std::map<int, int> openFds;               // fd -> parport number
  std::map<int, bool> claimed;              // fd -> claimed
  std::map<int, std::string> activeDevice;  // by parport number: who holds the claim
  bool refuseOpen = false;
  int bit5ControlWrites = 0;
  int nextFd = 10;

  std::vector<std::string> ListFolder(const std::string& path) override {
    std::vector<std::string> names;
    if (path != "/proc/sys/dev/parport" || ports.empty()) return names;
    names.push_back("default");
    for (auto& entry : ports) names.push_back("parport" + std::to_string(entry.first));
    return names;
  }
  bool ReadTextFile(const std::string& path, std::string& text) override {
    for (auto& entry : activeDevice) {
      if (path == "/proc/sys/dev/parport/parport" + std::to_string(entry.first) + "/devices/active") {
        text = entry.second + "\n";
        return true;
      }
    }
    for (auto& entry : ports) {
      if (path == "/proc/sys/dev/parport/parport" + std::to_string(entry.first) + "/base-addr") {
        text = std::to_string(entry.second.base) + "\t" + std::to_string(entry.second.base + 0x400) + "\n";
        return true;
      }
    }
    return false;
  }
  int Open(const std::string& path) override {
    for (auto& entry : ports) {
      if (path == "/dev/parport" + std::to_string(entry.first)) {
        if (refuseOpen) {
          errno = EACCES;
          return -1;
        }
        openFds[nextFd] = entry.first;
        claimed[nextFd] = false;
        return nextFd++;
      }
    }
    errno = ENOENT;
    return -1;
  }
  int Ioctl(int fd, unsigned long request, void* argument) override {
    if (!openFds.count(fd)) return Fail(EBADF);
    Port& port = ports[openFds[fd]];
    auto* byte = static_cast<unsigned char*>(argument);
    if (request == PPCLAIM) {
      claimed[fd] = true;
      ++port.claims;
      return 0;
    }
    if (!claimed[fd]) return Fail(EINVAL);
    switch (request) {
      case PPRELEASE:
        claimed[fd] = false;
        --port.claims;
        return 0;
      case PPRDATA:
        *byte = port.data;
        return 0;
      case PPWDATA:
        port.data = *byte;
        return 0;
      case PPRSTATUS:
        *byte = port.status;
        return 0;
      case PPRCONTROL:
        *byte = port.control & 0x0F;
        return 0;
      case PPWCONTROL:
        port.control = *byte & 0x0F;
        if (*byte & 0x20) {
          port.reversed = true;
          ++bit5ControlWrites;
        }
        return 0;
      case PPDATADIR:
        port.reversed = *static_cast<int*>(argument) != 0;
        ++port.dataDirRequests;
        return 0;
      case PPGETMODES:
        *static_cast<int*>(argument) = port.modes;
        return 0;
      default:
        return Fail(ENOTTY);
    }
  }
  void Close(int fd) override {
    openFds.erase(fd);
    claimed.erase(fd);
  }

 private:
  static int Fail(int error) {
    errno = error;
    return -1;
  }
};

class PpdevService : public DriverService {
 public:
  explicit PpdevService(std::shared_ptr<FakeKernel> kernel) : kernel(std::move(kernel)) {
    ResetDriverForTesting();
    SetDriverServiceForTesting(this);
  }
  ~PpdevService() override {
    ResetDriverForTesting();
    SetDriverServiceForTesting(nullptr);
  }
  bool UsesDriver() override { return true; }
  bool DriverPath(std::string& path) override {
    path.clear();
    return true;
  }
  std::unique_ptr<PortDriver> Install(const std::string&, const std::string&) override {
    return std::make_unique<PpdevDriver>(kernel);
  }
  void Remove(const std::string&) override {}

  std::shared_ptr<FakeKernel> kernel;
};

std::shared_ptr<FakeKernel> TwoPortsOutOfOrder() {
  auto kernel = std::make_shared<FakeKernel>();
  kernel->ports[0] = FakeKernel::Port{0x278};
  kernel->ports[1] = FakeKernel::Port{0x378};
  return kernel;
}

TEST(Ppdev, FindsTheDeviceByBaseAddressWhateverItsNumber) {
  auto kernel = TwoPortsOutOfOrder();
  PpdevDriver driver(kernel);
  EXPECT_EQ(driver.FindDevice(0x378), "/dev/parport1");
  EXPECT_EQ(driver.FindDevice(0x278), "/dev/parport0");
  EXPECT_EQ(driver.FindDevice(0x3BC), "");
  EXPECT_FALSE(driver.Attach(0x3BC));
  EXPECT_EQ(PpdevDriver(std::make_shared<FakeKernel>()).FindDevice(0x378), "");
}

TEST(Ppdev, UnopenableDeviceIsNotAttached) {
  auto kernel = TwoPortsOutOfOrder();
  kernel->refuseOpen = true;
  PpdevDriver driver(kernel);
  EXPECT_FALSE(driver.Attach(0x378));
}

TEST(Ppdev, RegistersReachTheKernelRawThroughTheClaimedDevice) {
  auto kernel = TwoPortsOutOfOrder();
  PpdevService service(kernel);
  ParallelPort port;
  ASSERT_EQ(port.Open(0x378), 0);
  FakeKernel::Port& lpt = kernel->ports[1];
  EXPECT_EQ(lpt.claims, 1);

  ASSERT_EQ(port.WriteData(0xA5), 0);
  EXPECT_EQ(lpt.data, 0xA5);
  uint8_t value = 0;
  ASSERT_EQ(port.ReadData(value), 0);
  EXPECT_EQ(value, 0xA5);
  lpt.status = 0x87;
  ASSERT_EQ(port.ReadStatus(value), 0);
  EXPECT_EQ(value, 0x87);  // not inverted at this level

  lpt.control = 0x00;
  ASSERT_EQ(port.ReadControl(value), 0);
  EXPECT_EQ(value, 0x0B);
  ASSERT_EQ(port.WriteControl(0x04), 0);
  EXPECT_EQ(lpt.control, 0x0F);
  EXPECT_EQ(kernel->ports[0].data, 0);  // the other port is untouched
}

TEST(Ppdev, DirectionProbeGoesThroughDataDirAndLeavesThePortForward) {
  auto kernel = TwoPortsOutOfOrder();
  PpdevService service(kernel);
  kernel->ports[1].control = 0x04;
  ParallelPort port;
  ASSERT_EQ(port.Open(0x378), 0);
  EXPECT_TRUE(port.IsBidirectional());
  EXPECT_EQ(kernel->bit5ControlWrites, 0);
  EXPECT_FALSE(kernel->ports[1].reversed);
  EXPECT_EQ(kernel->ports[1].control, 0x04);
}

// The direction probe's answer comes from what the kernel says the port can
// do, not from what the back-end last asked for.
TEST(Ppdev, DirectionProbeFollowsThePortsModes) {
  const std::pair<int, bool> cases[] = {
      {PARPORT_MODE_PCSPP | PARPORT_MODE_TRISTATE, true},
      {PARPORT_MODE_PCSPP | PARPORT_MODE_TRISTATE | PARPORT_MODE_EPP | PARPORT_MODE_ECP, true},
      {PARPORT_MODE_PCSPP, false},
      {PARPORT_MODE_PCSPP | PARPORT_MODE_SAFEININT, false},
  };
  for (const auto& [modes, bidirectional] : cases) {
    auto kernel = TwoPortsOutOfOrder();
    PpdevService service(kernel);
    kernel->ports[1].modes = modes;
    ParallelPort port;
    ASSERT_EQ(port.Open(0x378), 0) << modes;
    EXPECT_EQ(port.IsBidirectional(), bidirectional) << modes;
    EXPECT_EQ(kernel->ports[1].dataDirRequests > 0, bidirectional) << modes;
    EXPECT_FALSE(kernel->ports[1].reversed) << modes;
  }
}

TEST(Ppdev, ConnectionsOnOnePortShareTheClaimUntilTheLastRelease) {
  auto kernel = TwoPortsOutOfOrder();
  PpdevService service(kernel);
  auto first = std::make_unique<ParallelPort>();
  auto second = std::make_unique<ParallelPort>();
  ASSERT_EQ(first->Open(0x378), 0);
  ASSERT_EQ(second->Open(0x378), 0);
  EXPECT_EQ(kernel->openFds.size(), 1u);
  first.reset();
  EXPECT_EQ(kernel->ports[1].claims, 1);
  second.reset();
  EXPECT_EQ(kernel->ports[1].claims, 0);
  EXPECT_TRUE(kernel->openFds.empty());

  ParallelPort later;
  EXPECT_EQ(later.Open(0x378), 0);
  EXPECT_EQ(kernel->ports[1].claims, 1);
}

TEST(Ppdev, PortHeldByAnotherDriverIsRefusedInsteadOfWaitedFor) {
  auto kernel = TwoPortsOutOfOrder();
  kernel->activeDevice[1] = "lp1";
  kernel->activeDevice[0] = "none";
  PpdevDriver driver(kernel);
  EXPECT_FALSE(driver.Attach(0x378));
  EXPECT_TRUE(kernel->openFds.empty());
  EXPECT_TRUE(driver.Attach(0x278));
  driver.Detach(0x278);
}

TEST(Ppdev, NoPortAtTheBaseFailsTheOpen) {
  PpdevService service(TwoPortsOutOfOrder());
  ParallelPort port;
  EXPECT_EQ(port.Open(0x3BC), -3);
}

}  // namespace
}  // namespace wirelink::testing
