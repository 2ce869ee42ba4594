// The port layer: register conversion, the direction probe and the
// process-wide driver count.
#include <gtest/gtest.h>

#include "FakeBus.h"
#include "ParallelPort.h"

namespace wirelink::testing {
namespace {

TEST(ParallelPort, ControlRegisterShowsLineLevels) {
  struct Case {
    uint8_t raw;
    uint8_t seen;
  };
  // The cases follow from flipping bits 0, 1 and 3 (mask 0x0B) and dropping bits 6 and 7: raw 0xFF
  // becomes 0xF4 and is seen as 0x34, raw 0x20 becomes 0x2B.
  const Case reads[] = {{0x00, 0x0B}, {0xFF, 0x34}, {0x0B, 0x00}, {0x20, 0x2B}};
  FakeDriverService service;
  ParallelPort port;
  ASSERT_EQ(port.Open(FakeBus::kBase), 0);
  for (const Case& c : reads) {
    service.bus->controlRaw = c.raw;
    uint8_t value = 0xEE;
    ASSERT_EQ(port.ReadControl(value), 0);
    EXPECT_EQ(value, c.seen) << "raw " << int(c.raw);
  }
  // Drops the writes recorded so far, so the list compared below holds only these two. Writing
  // applies the same mask: 0x04 goes out as 0x0F, 0xFF as 0x34.
  service.bus->controlWrites.clear();
  ASSERT_EQ(port.WriteControl(0x04), 0);
  ASSERT_EQ(port.WriteControl(0xFF), 0);
  EXPECT_EQ(service.bus->controlWrites, (std::vector<uint8_t>{0x0F, 0x34}));
}

TEST(ParallelPort, ProbeFindsTheDirectionBitAndRestoresControl) {
  for (const bool keeps : {true, false}) {
    FakeDriverService service;
    // The fake bus either keeps bit 5 of the control register or loses it; the probe takes a bit
    // that reads back as a port that can turn its data lines round.
    service.onInstall = [keeps](FakeBus& bus) { bus.keepsDirectionBit = keeps; };
    ParallelPort port;
    ASSERT_EQ(port.Open(FakeBus::kBase), 0);
    EXPECT_EQ(port.IsBidirectional(), keeps);
    // Raw 0x00 reads as 0x0B; the probe writes it with bit 5, then restores it.
    EXPECT_EQ(service.bus->controlWrites, (std::vector<uint8_t>{0x20, 0x00}));
  }
}

TEST(ParallelPort, UnopenedPortRefusesEveryRegisterWithoutAccess) {
  FakeDriverService service;
  ParallelPort port;
  uint8_t value = 0x5A;
  EXPECT_EQ(port.ReadData(value), -2);
  EXPECT_EQ(port.WriteData(1), -2);
  EXPECT_EQ(port.ReadStatus(value), -2);
  EXPECT_EQ(port.ReadControl(value), -2);
  EXPECT_EQ(port.WriteControl(1), -2);
  // A refused read leaves the caller's variable as it was.
  EXPECT_EQ(value, 0x5A);
  EXPECT_EQ(service.installs, 0);
}

TEST(DriverCount, SharedByOpensAndRemovedAtTheLastRelease) {
  FakeDriverService service;
  DriverState& driver = ProcessDriver();
  auto first = std::make_unique<ParallelPort>();
  ASSERT_EQ(first->Open(FakeBus::kBase), 0);
  EXPECT_EQ(service.installs, 1);
  EXPECT_EQ(service.removes, 1);  // a driver left from before is cleared first
  EXPECT_EQ(driver.DriverRefCount, 1);

  auto second = std::make_unique<ParallelPort>();
  ASSERT_EQ(second->Open(FakeBus::kBase), 0);
  EXPECT_EQ(service.installs, 1);
  EXPECT_EQ(service.removes, 1);
  EXPECT_EQ(driver.DriverRefCount, 2);

  // Destroying a port releases its share. The count falls from 2 to 1, so the driver must stay for
  // the port still open.
  first.reset();
  EXPECT_EQ(service.removes, 1);
  second.reset();
  EXPECT_EQ(service.removes, 2);
  EXPECT_EQ(driver.DriverRefCount, 0);
  EXPECT_NE(driver.DriverHandle, nullptr);  // kept for the next open

  auto third = std::make_unique<ParallelPort>();
  ASSERT_EQ(third->Open(FakeBus::kBase), 0);
  // The kept handle spares a second install, and the clearing of a leftover driver is skipped with
  // it, so removes stays at 2.
  EXPECT_EQ(service.installs, 1);
  EXPECT_EQ(service.removes, 2);
  EXPECT_EQ(driver.DriverRefCount, 1);
  EXPECT_EQ(service.bus->attaches, 3);
  third.reset();
  EXPECT_EQ(service.bus->detaches, 3);
}

TEST(DriverCount, InstallFailureGivesUnavailableAndLeavesNothing) {
  FakeDriverService service;
  service.installFails = true;
  {
    // The inner scope destroys the failed port before the checks, so a release for an open that
    // was never counted would show in them.
    ParallelPort port;
    EXPECT_EQ(port.Open(FakeBus::kBase), -3);
  }
  EXPECT_EQ(ProcessDriver().DriverRefCount, 0);
  EXPECT_EQ(ProcessDriver().DriverHandle, nullptr);
  EXPECT_EQ(service.removes, 2);  // before the install and after its failure
}

TEST(DriverCount, MissingDriverPathFailsTheOpenWithoutInstalling) {
  FakeDriverService service;
  service.pathAvailable = false;
  ParallelPort port;
  EXPECT_EQ(port.Open(FakeBus::kBase), -1);
  EXPECT_EQ(service.installs, 0);
}

TEST(DriverCount, PortThatCannotBeAttachedIsNotCounted) {
  FakeDriverService service;
  ParallelPort good;
  ASSERT_EQ(good.Open(FakeBus::kBase), 0);
  {
    ParallelPort missing;
    EXPECT_EQ(missing.Open(0x3BC), -3);
  }
  // Still the one open of the good port: had the failed one been counted this would be 2, and an
  // unmatched release would give 0 and take the driver from under a port in use.
  EXPECT_EQ(ProcessDriver().DriverRefCount, 1);
  EXPECT_EQ(service.removes, 1);
  EXPECT_EQ(service.bus->detaches, 0);
}

}  // namespace
}  // namespace wirelink::testing
