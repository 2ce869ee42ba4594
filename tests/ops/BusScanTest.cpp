// SPDX-License-Identifier: MIT
#include "BusScan.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "ChipLink.h"

namespace chipops {
namespace {

// The kAuto rows come in pairs on both sides of each border: 0x2f and 0x30, 0x37 and 0x38, 0x4f
// and 0x50, 0x5f and 0x60. The last two rows show that an explicit choice overrides the ranges:
// 0x68 is then read and 0x50 gets a quick write.
TEST(BusScan, ReadsWhereAWriteCouldChangeADevice) {
  const struct {
    ProbeChoice choice;
    unsigned address;
    ProbeKind kind;
  } cases[] = {
      {ProbeChoice::kAuto, 0x03, ProbeKind::kQuickWrite}, {ProbeChoice::kAuto, 0x2f, ProbeKind::kQuickWrite},
      {ProbeChoice::kAuto, 0x30, ProbeKind::kReadByte},   {ProbeChoice::kAuto, 0x37, ProbeKind::kReadByte},
      {ProbeChoice::kAuto, 0x38, ProbeKind::kQuickWrite}, {ProbeChoice::kAuto, 0x4f, ProbeKind::kQuickWrite},
      {ProbeChoice::kAuto, 0x50, ProbeKind::kReadByte},   {ProbeChoice::kAuto, 0x5f, ProbeKind::kReadByte},
      {ProbeChoice::kAuto, 0x60, ProbeKind::kQuickWrite}, {ProbeChoice::kAuto, 0x68, ProbeKind::kQuickWrite},
      {ProbeChoice::kRead, 0x68, ProbeKind::kReadByte},   {ProbeChoice::kQuick, 0x50, ProbeKind::kQuickWrite},
  };
  for (const auto& c : cases) {
    ScanPlan plan;
    plan.choice = c.choice;
    EXPECT_EQ(plan.KindAt(c.address), c.kind) << c.address;
  }
}

// Addresses of one kind are gathered into ranges and named once per kind, quick writes first. A
// range of one address is written without a dash, and a kind that has no address in the plan is
// left out together with the "and".
TEST(BusScan, ThePlanSaysWhichProbesGoWhere) {
  const struct {
    unsigned first, last;
    ProbeChoice choice;
    const char* text;
  } cases[] = {
      {0x03, 0x77, ProbeChoice::kAuto,
       "quick writes (the address alone) at 0x03-0x2f, 0x38-0x4f, 0x60-0x77 and one-byte reads at 0x30-0x37, "
       "0x50-0x5f"},
      {0x03, 0x77, ProbeChoice::kRead, "one-byte reads at 0x03-0x77"},
      {0x00, 0x7f, ProbeChoice::kQuick, "quick writes (the address alone) at 0x00-0x7f"},
      {0x50, 0x50, ProbeChoice::kAuto, "one-byte reads at 0x50"},
      {0x4f, 0x50, ProbeChoice::kAuto, "quick writes (the address alone) at 0x4f and one-byte reads at 0x50"},
  };
  for (const auto& c : cases) {
    const ScanPlan plan{c.first, c.last, c.choice};
    EXPECT_EQ(plan.Text(), c.text);
  }
}

// A bus whose devices answer by address; each probe is logged as "w68" or "r50".
struct FakeBus {
  // Filled by each test; an address listed here fails with its cause unless the kind of probe
  // itself is unsupported, which is looked at first.
  std::map<unsigned, int> causes;  // the failure's cause at an address; absent: it answers
  bool quickUnsupported = false;
  bool readUnsupported = false;
  std::string log;

  // Plays the adapter for one probe. Every failure returns the same WIRELINK_NO_ACK, so the scan
  // can tell a silent address from a busy one or a broken bus only by failure.cause.
  int32_t Probe(unsigned address, ProbeKind kind, WirelinkFailure& failure) {
    char entry[8];
    std::snprintf(entry, sizeof entry, "%c%02x ", kind == ProbeKind::kReadByte ? 'r' : 'w', address);
    log += entry;
    int cause = WIRELINK_CAUSE_NONE;
    if ((kind == ProbeKind::kQuickWrite && quickUnsupported) || (kind == ProbeKind::kReadByte && readUnsupported)) {
      cause = WIRELINK_CAUSE_NOT_SUPPORTED;
    } else if (const auto found = causes.find(address); found != causes.end()) {
      cause = found->second;
    }
    failure.cause = cause;
    failure.address = static_cast<int32_t>(address);
    return cause == WIRELINK_CAUSE_NONE ? WIRELINK_SUCCESS : WIRELINK_NO_ACK;
  }
  // Runs the scan without the third argument, the callback that is told each address.
  ScanResult Scan(const ScanPlan& plan) {
    return ScanAddresses(plan, [this](unsigned address, ProbeKind kind, WirelinkFailure& failure) {
      return Probe(address, kind, failure);
    });
  }
};

// One letter per entry in scan order, P present, B busy and - for any other state, so that a whole
// result compares as a short string.
std::string States(const ScanResult& result) {
  std::string text;
  for (const ScanEntry& entry : result.entries) {
    text += entry.state == AddressState::kPresent ? 'P' : entry.state == AddressState::kBusy ? 'B' : '-';
  }
  return text;
}

// The range crosses the border at 0x50, so the log changes from w to r halfway. 0x50 has no cause
// and counts as present; a missing acknowledge and a kernel refusal both count as absent, while a
// busy port marks the address as in use.
TEST(BusScan, EachAddressGetsItsProbeAndItsState) {
  FakeBus bus;
  bus.causes = {{0x4e, WIRELINK_CAUSE_ADDRESS_NOT_ACKNOWLEDGED},
                {0x4f, WIRELINK_CAUSE_PORT_BUSY},
                {0x51, WIRELINK_CAUSE_KERNEL_REFUSED}};
  std::string told;
  const ScanResult result = ScanAddresses(
      ScanPlan{0x4e, 0x51, ProbeChoice::kAuto},
      [&bus](unsigned address, ProbeKind kind, WirelinkFailure& failure) { return bus.Probe(address, kind, failure); },
      [&told](unsigned address) { told += std::to_string(address) + " "; });
  EXPECT_EQ(bus.log, "w4e w4f r50 r51 ");
  // The callback is told every address, those without an answer included; 78 is 0x4e in decimal.
  EXPECT_EQ(told, "78 79 80 81 ");
  EXPECT_EQ(States(result), "-BP-");
  EXPECT_EQ(result.entries.front().address, 0x4eu);
  EXPECT_FALSE(result.stopped);
}

// These causes say something about the bus or the library and nothing about one address, so going
// on would give false absences. The default plan starts at 0x03: 0x03 and 0x04 answer, 0x05 fails
// and gets no entry, and 0x06 is never probed.
TEST(BusScan, AFailureThatIsNoAnswerStopsTheScan) {
  for (const int cause : {WIRELINK_CAUSE_BUS_HELD_LOW, WIRELINK_CAUSE_PORT_REQUEST_FAILED,
                          WIRELINK_CAUSE_STATE_NOT_SAVED, WIRELINK_CAUSE_INTERNAL}) {
    FakeBus bus;
    bus.causes = {{0x05, cause}};
    const ScanResult result = bus.Scan(ScanPlan{});
    EXPECT_TRUE(result.stopped) << cause;
    EXPECT_EQ(result.stoppedAt, 0x05u);
    EXPECT_EQ(result.failure.cause, cause);
    EXPECT_EQ(States(result), "PP");
    EXPECT_EQ(bus.log, "w03 w04 w05 ");
  }
}

// An unsupported probe is repeated at the same address with the other kind, so no address is lost:
// 0x2f shows up as w2f, then r2f. The result records the substitution.
TEST(BusScan, AnAdapterThatCannotMakeAProbeGetsTheOtherKind) {
  FakeBus quickless;
  quickless.quickUnsupported = true;
  ScanResult result = quickless.Scan(ScanPlan{0x2f, 0x31, ProbeChoice::kAuto});
  EXPECT_EQ(quickless.log, "w2f r2f r30 r31 ");
  EXPECT_TRUE(result.quickAsRead);
  EXPECT_EQ(States(result), "PPP");

  FakeBus readless;
  readless.readUnsupported = true;
  result = readless.Scan(ScanPlan{0x37, 0x38, ProbeChoice::kAuto});
  // 0x37 is refused as a read and repeated as a quick write; 0x38 would have been a quick write
  // anyway.
  EXPECT_EQ(readless.log, "r37 w37 w38 ");
  EXPECT_TRUE(result.readAsQuick);
  EXPECT_EQ(States(result), "PP");

  // With both kinds refused there is nothing left to try, so the scan stops at its first address
  // instead of failing at each one.
  FakeBus neither;
  neither.quickUnsupported = neither.readUnsupported = true;
  result = neither.Scan(ScanPlan{});
  EXPECT_EQ(neither.log, "w03 r03 ");
  EXPECT_TRUE(result.stopped);
  EXPECT_EQ(result.failure.cause, WIRELINK_CAUSE_NOT_SUPPORTED);
}

// Entries 1 and 3 are 0x0f and 0x11. A present device shows its address, a busy one UU and an
// absent one two dashes. Addresses that were not scanned stay blank up to the last entry of their
// row, and a row without entries is just its label, with no spaces after it.
TEST(BusScan, TheTableIsI2cdetects) {
  ScanResult result;
  for (unsigned address = 0x0e; address <= 0x12; ++address) result.entries.push_back({address, AddressState::kAbsent});
  result.entries[1].state = AddressState::kPresent;
  result.entries[3].state = AddressState::kBusy;
  result.entries.push_back({0x77, AddressState::kPresent});
  EXPECT_EQ(ScanTable(result),
            "     0  1  2  3  4  5  6  7  8  9  a  b  c  d  e  f\n"
            "00:                                           -- 0f\n"
            "10: -- UU --\n"
            "20:\n30:\n40:\n50:\n60:\n"
            "70:                      77\n");
}

// The quick write carries no data at all, so no register pointer or value can reach the device.
// The read has to store into the caller's byte, which is why the pointer itself is compared.
TEST(BusScan, AProbeIsOneEmptyWriteOrOneByteRead) {
  uint8_t byte = 0;
  const WirelinkMessage quick = ProbeMessage(0x68, ProbeKind::kQuickWrite, &byte);
  EXPECT_EQ(quick.address, 0x68);
  EXPECT_EQ(quick.flags, 0);
  EXPECT_EQ(quick.length, 0u);
  const WirelinkMessage read = ProbeMessage(0x50, ProbeKind::kReadByte, &byte);
  EXPECT_EQ(read.address, 0x50);
  EXPECT_EQ(read.flags, WIRELINK_MESSAGE_READ);
  EXPECT_EQ(read.length, 1u);
  EXPECT_EQ(read.data, &byte);
}

}  // namespace
}  // namespace chipops
