// The bit-bang engine against a fake port that records the bus.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FakeBus.h"
#include "BusClock.h"
#include "CallFailure.h"
#include "LptDevice.h"
#include "OpenConnection.h"

namespace wirelink::testing {
namespace {

// Drives LptDevice on a simulated parallel port and compares the recorded bus conditions with
// expected traces. In a trace S and P are START and STOP, +0 and +1 a lone clock with SDA low or
// high, and a hex byte with n or a is a frame whose ninth bit the host leaves high or pulls low.
// It shows the host's side, so an acknowledged byte still reads n. Tests set the device's answers
// or faults first, then transfer and check the trace. Calibration, the delay floor and the clock
// check need no trace.
class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    device = std::make_unique<LptDevice>(0, [this](uint32_t ms) { pausesMs.push_back(ms); });
    ASSERT_EQ(device->Open(FakeBus::kBase), 0);
    bus = service.bus;
    // Open has already sent two STOPs; clearing conditions, counters and pauses makes a trace
    // start with the test's own transfer.
    bus->conditions.clear();
    bus->starts = bus->stops = 0;
    pausesMs.clear();
  }

  // Nothing hands the service to the device, so it must exist before Open. Reverse destruction
  // order lets the device go first.
  FakeDriverService service;
  FakeBus* bus = nullptr;
  std::unique_ptr<LptDevice> device;
  std::vector<uint32_t> pausesMs;
};

TEST_F(EngineTest, OpenLeavesTheBusIdleAfterTwoStops) {
  FakeDriverService fresh;
  LptDevice opened(0, [](uint32_t) {});
  ASSERT_EQ(opened.Open(FakeBus::kBase), 0);
  EXPECT_EQ(fresh.bus->Trace(), "+0 P +0 P");
  EXPECT_EQ(fresh.bus->dataLatch & 0x03, 0x01);  // SCL low, SDA high
}

// Nine bytes from register 0x10 make groups of 4, 4 and 1 at 0x10, 0x14 and 0x18. Each group ends
// with a STOP and one more closes the call, hence four pauses.
TEST_F(EngineTest, NineByteWriteGoesOutInGroupsOfFour) {
  const std::vector<uint8_t> data = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  EXPECT_TRUE(device->WriteRegisters(0, 0x10, 9, data.data(), nullptr, 0));
  EXPECT_EQ(bus->Trace(),
            "+1 S D0n 10n 01n 02n 03n 04n +0 P "
            "+1 S D0n 14n 05n 06n 07n 08n +0 P "
            "+1 S D0n 18n 09n +0 P +0 P");
  EXPECT_EQ(pausesMs, std::vector<uint32_t>(4, 10));
}

// The device number sits above the read bit of the address byte: 0xD0 + 3 x 2 = 0xD6.
TEST_F(EngineTest, OneByteWriteEndsWithTwoStops) {
  const uint8_t value = 0x5A;
  EXPECT_TRUE(device->WriteRegisters(3, 0x07, 1, &value, nullptr, 0));
  EXPECT_EQ(bus->Trace(), "+1 S D6n 07n 5An +0 P +0 P");
  EXPECT_EQ(pausesMs.size(), 2u);
}

// With no bytes there is no group, so the null data pointer is accepted and no device is
// addressed.
TEST_F(EngineTest, CountZeroWriteSendsOnlyTheClosingStop) {
  EXPECT_TRUE(device->WriteRegisters(0, 0, 0, nullptr, nullptr, 0));
  EXPECT_EQ(bus->Trace(), "+0 P");
}

// The host pulls the ninth bit low on the last byte as well, but there the STOP follows directly,
// without the usual +0. A count of 0 still sends both address bytes.
TEST_F(EngineTest, ReadsAcknowledgeEveryByteButTheLast) {
  struct Case {
    uint32_t count;
    const char* trace;
  };
  const Case cases[] = {
      {0, "+1 S D0n 10n +1 S D1n +0 P"},
      {1, "+1 S D0n 10n +1 S D1n FFa P"},
      {3, "+1 S D0n 10n +1 S D1n FFa FFa FFa P"},
  };
  // Segment 0 holds the write address and the register. After the repeated START only frame 0, the
  // read address, is acknowledged; SDA stays high for the data bits, so each byte reads 0xFF.
  bus->sdaLowAnswer = [](const FakeBus& fake) { return fake.Segment() == 0 || fake.AckingFrame() == 0; };
  for (const Case& c : cases) {
    bus->conditions.clear();
    std::vector<uint8_t> buffer(c.count + 1, 0x00);
    EXPECT_TRUE(device->ReadRegisters(0, 0x10, c.count, buffer.data(), nullptr, 0)) << c.count;
    EXPECT_EQ(bus->Trace(), c.trace) << c.count;
    for (uint32_t i = 0; i < c.count; ++i) EXPECT_EQ(buffer[i], 0xFF) << "byte " << i;
    EXPECT_EQ(buffer[c.count], 0x00) << "nothing past count";
  }
}

// No answer function is set, so the fake's default applies. A low SDA is both an acknowledge and a
// 0 bit, and the 0x77 filling shows that the zeros were really stored.
TEST_F(EngineTest, StatusLowThroughATransactionAcknowledgesEverythingAndReadsZeros) {
  std::vector<uint8_t> buffer(4, 0x77);
  EXPECT_TRUE(device->ReadRegisters(0, 0, 4, buffer.data(), nullptr, 0));
  EXPECT_EQ(buffer, std::vector<uint8_t>(4, 0x00));
}

// A refused address ends the call before the register byte, with one STOP instead of the two that
// follow a refused data byte.
TEST_F(EngineTest, StatusNeverLowFailsAfterTheAddressWithOneStop) {
  bus->sdaLowAnswer = [](const FakeBus&) { return false; };
  const uint8_t value = 1;
  EXPECT_FALSE(device->WriteRegisters(0, 0x10, 1, &value, nullptr, 0));
  EXPECT_EQ(bus->Trace(), "+1 S D0n +0 P");
}

TEST_F(EngineTest, UnacknowledgedDataByteEndsWithTwoStops) {
  // The device refuses the second data byte of the first group.
  bus->sdaLowAnswer = [](const FakeBus& fake) { return fake.AckingFrame() != 3; };
  const std::vector<uint8_t> data = {1, 2, 3, 4, 5};
  // Frames count from 0: D0, 20, 01, 02, so frame 3 is data byte 02. Nothing more of the data is
  // sent, yet both the group's STOP and the closing one are.
  EXPECT_FALSE(device->WriteRegisters(0, 0x20, 5, data.data(), nullptr, 0));
  EXPECT_EQ(bus->Trace(), "+1 S D0n 20n 01n 02n +0 P +0 P");
}

TEST_F(EngineTest, UnacknowledgedReadAddressLeavesTheBufferUntouched) {
  bus->sdaLowAnswer = [](const FakeBus& fake) { return fake.Segment() == 0; };
  std::vector<uint8_t> buffer(3, 0x5A);
  EXPECT_FALSE(device->ReadRegisters(0, 0x10, 3, buffer.data(), nullptr, 0));
  EXPECT_EQ(buffer, std::vector<uint8_t>(3, 0x5A));
  EXPECT_EQ(bus->Trace(), "+1 S D0n 10n +1 S D1n +0 P");
}

TEST_F(EngineTest, FailedStatusReadDuringAByteFailsTheReadWithAStop) {
  // Enough status reads for the bus check, three acknowledges and three bits
  // of the byte.
  bus->statusReadsBeforeFailure = 7;
  std::vector<uint8_t> buffer(2, 0x5A);
  EXPECT_FALSE(device->ReadRegisters(0, 0, 2, buffer.data(), nullptr, 0));
  // The seven good reads run out at the byte's fourth bit; the three bits already sampled must not
  // reach the buffer.
  EXPECT_EQ(buffer[0], 0x5A);
  EXPECT_EQ(bus->conditions.back(), "P");
  EXPECT_EQ(bus->dataLatch & 0x03, 0x01);  // bus idle again
}

TEST_F(EngineTest, FailedStatusReadIsNoAcknowledge) {
  bus->statusReadsBeforeFailure = 1;  // the bus check reads; every acknowledge sample fails
  const uint8_t value = 1;
  EXPECT_FALSE(device->WriteRegisters(0, 0, 1, &value, nullptr, 0));
  EXPECT_EQ(bus->Trace(), "+1 S D0n +0 P");
}

// The low two data bits drive SCL and SDA, so each change must write the other six back as they
// were, here 0xA8. More than 100 writes show that enough changes were watched.
TEST_F(EngineTest, DataBitsTwoToSevenSurviveEveryLineChange) {
  const std::vector<uint8_t> data = {0x00, 0xFF, 0x55};
  std::vector<uint8_t> buffer(5);
  device->WriteRegisters(0, 8, 3, data.data(), nullptr, 0);
  device->ReadRegisters(0, 8, 5, buffer.data(), nullptr, 0);
  EXPECT_GT(bus->dataWrites, 100);
  EXPECT_FALSE(bus->upperBitsChanged);
  EXPECT_EQ(bus->dataLatch & 0xFC, 0xA8);
}

// Five bytes take two transactions with 6 and 3 acknowledges, so 9 + 2 checks = 11 reads. Reading
// two bytes costs 3 acknowledges, 16 bits and 1 check = 20. A lone closing STOP needs no check.
TEST_F(EngineTest, FreeBusCostsOneStatusReadPerTransactionAndNothingOnTheWire) {
  struct Case {
    bool write;
    uint32_t count;
    const char* trace;
    int statusReads;  // acknowledges + bits read + one check per transaction
  };
  const Case cases[] = {
      {true, 1, "+1 S D0n 10n 00n +0 P +0 P", 3 + 1},
      {true, 5, "+1 S D0n 10n 00n 00n 00n 00n +0 P +1 S D0n 14n 00n +0 P +0 P", 9 + 2},
      {true, 0, "+0 P", 0},
      {false, 2, "+1 S D0n 10n +1 S D1n FFa FFa P", 3 + 16 + 1},
  };
  for (const Case& c : cases) {
    bus->conditions.clear();
    bus->statusReads = 0;
    std::vector<uint8_t> bytes(c.count, 0x00);
    EXPECT_TRUE(c.write ? device->WriteRegisters(0, 0x10, c.count, bytes.data(), nullptr, 0)
                        : device->ReadRegisters(0, 0x10, c.count, bytes.data(), nullptr, 0));
    EXPECT_EQ(bus->Trace(), c.trace);
    EXPECT_EQ(bus->statusReads, c.statusReads) << c.trace;
  }
}

// A fresh fake port and connection for each case.
struct Rig {
  FakeDriverService service;
  std::vector<uint32_t> pausesMs;
  std::vector<uint32_t> pausesUs;
  // The callbacks keep this, so a Rig must stay where it was built. Declared after the service and
  // the vectors, the device is destroyed before them.
  LptDevice device{0, [this](uint32_t ms) { pausesMs.push_back(ms); }, [this](uint32_t us) { pausesUs.push_back(us); }};
  FakeBus* bus = nullptr;

  Rig() {
    EXPECT_EQ(device.Open(FakeBus::kBase), 0);
    bus = service.bus;
    bus->conditions.clear();
    pausesMs.clear();
  }
};

// Puts single spaces between tokens and none at the ends, as in a trace; zero times gives an empty
// string.
std::string Repeated(const char* token, int times) {
  std::string joined;
  for (int i = 0; i < times; ++i) joined += (i == 0 ? "" : " ") + std::string(token);
  return joined;
}

// While SDA is low, up to nine clocks are sent, ending as soon as it is released. Held for 9
// pulses, the last clock frees it and a STOP precedes the transfer; held for 10, the call fails
// with neither STOP nor pause. Pauses follow the STOPs: a cleared read has 1 + 1, a cleared write
// 1 + 2.
TEST(BusClear, HeldSdaIsClockedFreeThenStoppedOrTheTransferFails) {
  const std::string cleared3 = "+1 +1 +1 +0 P ";
  const std::string cleared9 = Repeated("+1", 9) + " +0 P ";
  struct Case {
    int heldPulses;  // negative: held for good
    bool write;
    bool ok;
    std::string trace;
    size_t pauses;
  };
  const Case cases[] = {
      {3, false, true, cleared3 + "+1 S D0n 10n +1 S D1n FFa P", 2},
      {3, true, true, cleared3 + "+1 S D0n 10n 5An +0 P +0 P", 3},
      {1, false, true, "+1 +0 P +1 S D0n 10n +1 S D1n FFa P", 2},
      {9, true, true, cleared9 + "+1 S D0n 10n 5An +0 P +0 P", 3},
      {10, false, false, Repeated("+1", 9), 0},
      {-1, false, false, Repeated("+1", 9), 0},
      {-1, true, false, Repeated("+1", 9), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "held for " << c.heldPulses << (c.write ? ", write" : ", read"));
    Rig rig;
    rig.bus->HoldSdaLow(c.heldPulses);
    // Once free, the device acknowledges every byte and sends 0xFF.
    rig.bus->sdaLowAnswer = [](const FakeBus& fake) { return fake.Segment() == 0 || fake.AckingFrame() == 0; };
    uint8_t byte = 0x5A;
    if (c.write) {
      EXPECT_EQ(rig.device.WriteRegisters(0, 0x10, 1, &byte, nullptr, 0), c.ok);
    } else {
      EXPECT_EQ(rig.device.ReadRegisters(0, 0x10, 1, &byte, nullptr, 0), c.ok);
      EXPECT_EQ(byte, c.ok ? 0xFF : 0x5A) << "a held bus leaves the buffer alone";
    }
    EXPECT_EQ(rig.bus->Trace(), c.trace);
    EXPECT_EQ(rig.pausesMs.size(), c.pauses);
    EXPECT_EQ(rig.bus->dataLatch & 0x03, 0x01) << "SCL low, SDA released";
  }
}

// SDA is read once before clocking and once after each clock. With three held pulses, reads 1 and
// 2 find it low and the third, after the second clock, fails, which leaves +1 +1.
TEST(BusClear, FailedStatusReadDuringTheCheckFailsTheTransfer) {
  struct Case {
    int heldPulses;
    int readsBeforeFailure;
    const char* trace;
  };
  const Case cases[] = {
      {0, 0, ""},       // the first look at SDA fails
      {-1, 0, ""},      // the same on a held bus
      {3, 2, "+1 +1"},  // fails after the second clearing clock
  };
  for (const Case& c : cases) {
    for (const bool write : {false, true}) {
      SCOPED_TRACE(::testing::Message() << c.trace << (write ? ", write" : ", read"));
      Rig rig;
      rig.bus->HoldSdaLow(c.heldPulses);
      rig.bus->statusReadsBeforeFailure = c.readsBeforeFailure;
      uint8_t byte = 0x5A;
      EXPECT_FALSE(write ? rig.device.WriteRegisters(0, 0, 1, &byte, nullptr, 0)
                         : rig.device.ReadRegisters(0, 0, 1, &byte, nullptr, 0));
      EXPECT_EQ(byte, 0x5A);
      EXPECT_EQ(rig.bus->Trace(), c.trace);
      EXPECT_TRUE(rig.pausesMs.empty()) << "not even a STOP";
    }
  }
}

// ---- generic transfers

WirelinkMessage Write(uint16_t address, std::vector<uint8_t>& bytes) {
  // The message points into the caller's vector, which must outlive the transfer and not be
  // resized meanwhile. An empty vector gives an address-only message.
  return {address, 0, static_cast<uint32_t>(bytes.size()), bytes.data()};
}
// The address is shifted left on the wire to make room for the read bit: 0x51 goes out as 0x51 x 2
// + 1 = 0xA3.
WirelinkMessage Read(uint16_t address, std::vector<uint8_t>& bytes) {
  return {address, WIRELINK_MESSAGE_READ, static_cast<uint32_t>(bytes.size()), bytes.data()};
}

// The device acknowledges every frame and sends 0xFF.
bool AcknowledgesAll(const FakeBus& fake) { return fake.AckingFrame() >= 0; }

// Unlike a register read, a read message leaves the ninth bit high on its last byte. The last
// argument is the rest after the STOP in microseconds, so it arrives at the second callback and
// not at the millisecond one.
TEST(GenericTransfer, MessagesJoinByRepeatedStartsAndEachReadEndsWithANotAcknowledge) {
  std::vector<uint8_t> pointer = {0x10, 0x20};
  std::vector<uint8_t> none;
  std::vector<uint8_t> three(3, 0);
  std::vector<uint8_t> two(2, 0);
  std::vector<uint8_t> one(1, 0);
  const struct {
    std::vector<WirelinkMessage> messages;
    const char* trace;
  } cases[] = {
      {{Write(0x50, pointer), Read(0x50, three)}, "+1 S A0n 10n 20n +1 S A1n FFa FFa FFn +0 P"},
      {{Read(0x50, one)}, "+1 S A1n FFn +0 P"},
      {{Write(0x50, none)}, "+1 S A0n +0 P"},
      {{Read(0x50, two), Read(0x51, one)}, "+1 S A1n FFa FFn +1 S A3n FFn +0 P"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.trace);
    Rig rig;
    rig.bus->sdaLowAnswer = AcknowledgesAll;
    EXPECT_TRUE(rig.device.Transfer(c.messages.data(), static_cast<uint32_t>(c.messages.size()), 10000));
    EXPECT_EQ(rig.bus->Trace(), c.trace);
    EXPECT_EQ(rig.pausesUs, std::vector<uint32_t>{10000}) << "one STOP, one rest after it";
    EXPECT_TRUE(rig.pausesMs.empty()) << "no pause of the chip's own calls";
    EXPECT_EQ(rig.bus->dataLatch & 0x03, 0x01) << "SCL low, SDA released";
  }
  EXPECT_EQ(three, std::vector<uint8_t>(3, 0xFF));
}

// The record counts messages and bytes from 1; byte index 0 means the address itself. The written
// count covers the failing message alone: three bytes of the first message went through, yet a
// refused second address gives 0. In the second case frame 2 is byte 0x20, hence index 2 with one
// written.
TEST(GenericTransfer, AFailureNamesItsMessageAndByteAndEndsWithOneStop) {
  std::vector<uint8_t> pointer = {0x10, 0x20, 0x30};
  std::vector<uint8_t> eight(8, 0);
  const struct {
    const char* what;
    std::function<bool(const FakeBus&)> answer;
    std::vector<WirelinkMessage> messages;
    const char* trace;
    WirelinkCause cause;
    uint32_t message;
    int address;
    uint32_t byteIndex;
    uint32_t written;
  } cases[] = {
      {"the second message's address",
       [](const FakeBus& f) { return AcknowledgesAll(f) && f.Segment() == 0; },
       {Write(0x50, pointer), Read(0x51, eight)},
       "+1 S A0n 10n 20n 30n +1 S A3n +0 P",
       WIRELINK_CAUSE_ADDRESS_NOT_ACKNOWLEDGED,
       2,
       0x51,
       0,
       0},
      {"the second data byte",
       [](const FakeBus& f) { return AcknowledgesAll(f) && f.AckingFrame() != 2; },
       {Write(0x50, pointer), Read(0x50, eight)},
       "+1 S A0n 10n 20n +0 P",
       WIRELINK_CAUSE_DATA_NOT_ACKNOWLEDGED,
       1,
       0x50,
       2,
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig;
    rig.bus->sdaLowAnswer = c.answer;
    CallScope scope;
    EXPECT_FALSE(rig.device.Transfer(c.messages.data(), static_cast<uint32_t>(c.messages.size()), 0));
    EXPECT_EQ(rig.bus->Trace(), c.trace);
    const FailureRecord& record = scope.Record();
    EXPECT_EQ(record.cause, c.cause);
    EXPECT_EQ(record.message, c.message);
    EXPECT_EQ(record.address, c.address);
    EXPECT_EQ(record.byteIndex, c.byteIndex);
    EXPECT_EQ(record.written, c.written);
    EXPECT_TRUE(rig.pausesUs.empty() && rig.pausesMs.empty()) << "0: the bus-free time of the STOP alone";
  }
}

// No message has begun when the bus check gives up, so the record's message number is 0.
TEST(GenericTransfer, AHeldBusSendsNothing) {
  Rig rig;
  rig.bus->HoldSdaLow(-1);
  std::vector<uint8_t> none;
  const WirelinkMessage probe = Write(0x50, none);
  CallScope scope;
  EXPECT_FALSE(rig.device.Transfer(&probe, 1, 10000));
  EXPECT_EQ(rig.bus->Trace(), Repeated("+1", 9));
  EXPECT_EQ(scope.Record().cause, WIRELINK_CAUSE_BUS_HELD_LOW);
  EXPECT_EQ(scope.Record().message, 0u);
  EXPECT_TRUE(rig.pausesUs.empty());
}

// The callback is static and has no object to write to, so the list is shared and must be cleared
// before each transfer. The signed user value is stored as unsigned: -7 becomes 4294967289.
struct ProgressRecord {
  static std::vector<std::vector<uint32_t>> calls;
  static void Record(uint32_t index, uint32_t count, int32_t user) {
    calls.push_back({index, count, static_cast<uint32_t>(user)});
  }
};
std::vector<std::vector<uint32_t>> ProgressRecord::calls;

TEST_F(EngineTest, ProgressIsReportedOncePerByteInOrder) {
  const std::vector<uint8_t> data(6, 0x11);
  ProgressRecord::calls.clear();
  EXPECT_TRUE(device->WriteRegisters(0, 0, 6, data.data(), ProgressRecord::Record, 4242));
  std::vector<std::vector<uint32_t>> expected;
  for (uint32_t i = 1; i <= 6; ++i) expected.push_back({i, 6, 4242});
  EXPECT_EQ(ProgressRecord::calls, expected);

  ProgressRecord::calls.clear();
  std::vector<uint8_t> buffer(3);
  EXPECT_TRUE(device->ReadRegisters(0, 0, 3, buffer.data(), ProgressRecord::Record, -7));
  ASSERT_EQ(ProgressRecord::calls.size(), 3u);
  EXPECT_EQ(ProgressRecord::calls[2], (std::vector<uint32_t>{3, 3, static_cast<uint32_t>(-7)}));
}

// A clock that reads 1000 and then 1000 + elapsed.
uint32_t g_elapsedMs = 0;
// Zero makes the next reading the start time, so it must be reset before each calibration; later
// readings all return the end time.
int g_ticks = 0;
uint32_t SteppedClock() { return 1000u + (g_ticks++ == 0 ? 0u : g_elapsedMs); }

// The count is 100 000 000 x half period in us / (elapsed ms x 1000), in whole numbers. At 100 kHz
// that is 500 000 000 / 250 000 = 2000. At 10 kHz the product 5 000 000 000 wraps to 705 032 704,
// which gives 2820. At 1 MHz the 0.5 us is cut to 0.
TEST(Calibration, DelayCountIsLoopIterationsPerHalfBitPeriod) {
  struct Case {
    uint32_t frequencyHz;
    uint32_t elapsedMs;
    int32_t delayCount;
  };
  const Case cases[] = {
      {100000, 250, 2000}, {0, 250, 2000},  // 0 means 100 kHz
      {100000, 0, 500000},                  // a clock too coarse to see the loop counts as 1 ms
      {10000, 250, 2820},                   // 100 000 000 x 50 wraps modulo 2^32 before the division
      {1000000, 250, 0},                    // a half period below 1 us rounds to no delay
  };
  for (const Case& c : cases) {
    LptDevice device(-1, [](uint32_t) {});
    g_elapsedMs = c.elapsedMs;
    g_ticks = 0;
    device.Calibrate(c.frequencyHz, SteppedClock);
    EXPECT_EQ(device.DelayCount(), c.delayCount) << c.frequencyHz << " Hz in " << c.elapsedMs << " ms";
  }
}

// A calibration far too short (the machine was busy while it ran) must not
// shorten a delay: each one lasts a half period by the monotonic clock.
TEST(DelayFloor, ADelayLastsAHalfPeriodHoweverShortTheCalibration) {
  // 500 000 000 / (100 000 x 1000) = 5, and ten times the elapsed time gives 0.5, cut to 0.
  const uint32_t calibrationsMs[] = {100000, 1000000};  // 5 and 0 loop iterations
  for (const uint32_t elapsedMs : calibrationsMs) {
    LptDevice device(-1, [](uint32_t) {});
    g_elapsedMs = elapsedMs;
    g_ticks = 0;
    device.Calibrate(100000, SteppedClock);
    ASSERT_LE(device.DelayCount(), 5);
    for (int i = 0; i < 100; ++i) {
      const auto start = std::chrono::steady_clock::now();
      device.Delay();
      const auto lasted = std::chrono::steady_clock::now() - start;
      ASSERT_GE(lasted, std::chrono::nanoseconds(LptDevice::kHalfPeriodFloorNs))
          << "delay count " << device.DelayCount();
    }
  }
}

// A data-register request that fails anywhere in a transfer leaves a line
// where it was, so the device may have taken another bit than the one sent:
// the transfer fails, and a STOP is sent to end it.
TEST_F(EngineTest, AFailedDataRequestEndsTheTransferWithAStop) {
  const uint8_t value = 0x5A;
  bus->dataReads = bus->dataWrites = 0;
  // A fault-free run first counts the data-register reads and writes of this transfer, which bound
  // the loops below.
  ASSERT_TRUE(device->WriteRegisters(0, 8, 1, &value, nullptr, 0));
  const int reads = bus->dataReads;
  const int writes = bus->dataWrites;
  uint8_t byte = 0;
  bus->failingDataRead = bus->dataReads + 20;  // inside a read's address byte
  EXPECT_FALSE(device->ReadRegisters(0, 8, 1, &byte, nullptr, 0));
  // Each request of the write in turn fails, on a bus of its own.
  for (const bool failRead : {true, false}) {
    for (int failing = 1; failing <= (failRead ? reads : writes); ++failing) {
      FakeDriverService own;
      LptDevice fresh(0, [](uint32_t) {});
      ASSERT_EQ(fresh.Open(FakeBus::kBase), 0);
      FakeBus& faulty = *own.bus;
      faulty.conditions.clear();
      // Open must succeed before the fault is set; resetting the counters after it makes request 1
      // the first one of the transfer.
      faulty.dataReads = faulty.dataWrites = faulty.stops = 0;
      (failRead ? faulty.failingDataRead : faulty.failingDataWrite) = failing;
      EXPECT_FALSE(fresh.WriteRegisters(0, 8, 1, &value, nullptr, 0)) << (failRead ? "read " : "write ") << failing;
      EXPECT_GE(faulty.stops, 1) << "a STOP ends it: " << faulty.Trace();
    }
  }
}

// The delay's floor needs a monotonic clock that reads and resolves 1 us:
// without one no connection is opened, rather than a bus run too fast.
int CoarseResolution(clockid_t, timespec* value) {
  *value = {0, 4000000};  // 4 ms, a tick-based clock
  return 0;
}
int FineResolution(clockid_t, timespec* value) {
  *value = {0, 1};
  return 0;
}
int NoClock(clockid_t, timespec*) { return -1; }

// A null call means the system's own, as the last check relies on. FineResolution with NoClock
// gets past the resolution and fails on the reading.
TEST(ClockFloor, AClockTooCoarseOrMissingFailsTheOpen) {
  struct Case {
    const char* what;
    ClockCall resolution;
    ClockCall time;
    const char* said;
  };
  const Case cases[] = {
      {"coarse", CoarseResolution, nullptr, "coarser than 1 us"},
      {"no resolution", NoClock, nullptr, "cannot be read"},
      {"no reading", FineResolution, NoClock, "cannot be read"},
  };
  setenv("WIRELINK_DEBUG", "1", 1);
  for (const Case& c : cases) {
    SetClockCallsForTesting(c.resolution, c.time);
    std::string reason;
    EXPECT_FALSE(FineClockUsable(reason)) << c.what;
    ::testing::internal::CaptureStderr();
    std::unique_ptr<BusConnection> connection;
    discovery::LinkOptions options;
    options.portBase = 0x378;
    EXPECT_EQ(OpenConnection(options, connection), kPortRequestFailed) << c.what;
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
    EXPECT_EQ(connection, nullptr);
  }
  unsetenv("WIRELINK_DEBUG");
  SetClockCallsForTesting(FineResolution, nullptr);
  std::string reason;
  EXPECT_TRUE(FineClockUsable(reason)) << reason;
  // The replaced calls are process-wide state: without this reset later tests would run on them.
  SetClockCallsForTesting(nullptr, nullptr);
  EXPECT_TRUE(FineClockUsable(reason)) << "this machine's clock: " << reason;
}

}  // namespace
}  // namespace wirelink::testing
