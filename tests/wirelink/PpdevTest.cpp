// The ppdev back-end against a model of the kernel's parallel-port devices
// (FakeKernel.h).
#include <gtest/gtest.h>

#include <string>

#include "FakeKernel.h"
#include "ParallelPort.h"

namespace wirelink::testing {
namespace {

// Device 0 sits at 0x278 and device 1 at 0x378, so code that went by device number instead of base
// address would reach the wrong port. The kernel is shared with the driver, which lets a test
// change and inspect it while the driver runs.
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
  // With no ports at all the answer is the same empty string as for an unknown base.
  EXPECT_EQ(PpdevDriver(std::make_shared<FakeKernel>()).FindDevice(0x378), "");
}

TEST(Ppdev, UnopenableDeviceIsNotAttached) {
  auto kernel = TwoPortsOutOfOrder();
  // The base address still matches a device here; it is the open that fails, and Attach has to
  // report that too.
  kernel->refuseOpen = true;
  PpdevDriver driver(kernel);
  EXPECT_FALSE(driver.Attach(0x378));
}

TEST(Ppdev, RegistersReachTheKernelRawThroughTheClaimedDevice) {
  auto kernel = TwoPortsOutOfOrder();
  // Declared before the port and therefore destroyed after it, so the service is still there when
  // the port releases its claim.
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

  // The kernel holds the raw register, and the inversion happens above the back-end: raw 0x00
  // reads as 0x0B, and writing 0x04 stores 0x0F.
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
  // Bit 5 must never reach the kernel in a control write; the direction is changed by a
  // data-direction request instead.
  EXPECT_EQ(kernel->bit5ControlWrites, 0);
  EXPECT_FALSE(kernel->ports[1].reversed);
  EXPECT_EQ(kernel->ports[1].control, 0x04);
}

// The direction probe's answer comes from what the kernel says the port can
// do, not from what the back-end last asked for.
TEST(Ppdev, DirectionProbeFollowsThePortsModes) {
  // Only PARPORT_MODE_TRISTATE decides: adding EPP and ECP changes nothing, and PCSPP with or
  // without SAFEININT stays one-way.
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
    // A port without that mode is not even asked to turn round.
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
  // Both connections use a single open descriptor, as a second claim on the same port would
  // compete with the first.
  EXPECT_EQ(kernel->openFds.size(), 1u);
  first.reset();
  EXPECT_EQ(kernel->ports[1].claims, 1);
  second.reset();
  EXPECT_EQ(kernel->ports[1].claims, 0);
  EXPECT_TRUE(kernel->openFds.empty());

  // The last release must leave nothing behind that stops a new claim.
  ParallelPort later;
  EXPECT_EQ(later.Open(0x378), 0);
  EXPECT_EQ(kernel->ports[1].claims, 1);
}

TEST(Ppdev, PortHeldByAnotherDriverIsRefusedInsteadOfWaitedFor) {
  auto kernel = TwoPortsOutOfOrder();
  kernel->activeDevice[1] = "lp1";
  // The name "none" stands for a port nobody holds, so device 0 can be attached while lp1 keeps
  // device 1.
  kernel->activeDevice[0] = "none";
  PpdevDriver driver(kernel);
  EXPECT_FALSE(driver.Attach(0x378));
  EXPECT_TRUE(kernel->openFds.empty());
  EXPECT_TRUE(driver.Attach(0x278));
  // The driver is used directly here, with no ParallelPort whose destructor would release the
  // claim.
  driver.Detach(0x278);
}

TEST(Ppdev, NoPortAtTheBaseFailsTheOpen) {
  PpdevService service(TwoPortsOutOfOrder());
  ParallelPort port;
  EXPECT_EQ(port.Open(0x3BC), -3);
}

}  // namespace
}  // namespace wirelink::testing
