// The i2c-dev connection against a model of the kernel's I2C devices: the
// transactions it asks the kernel for on an adapter with plain I2C and on one
// with SMBus only, the write groups and their pauses, generic transfers, and
// the open's refusals.
#include <gtest/gtest.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "CallFailure.h"
#include "FakeI2cKernel.h"
#include "ParallelPort.h"
#include "backends/I2cDevConnection.h"

namespace wirelink::testing {
namespace {

// Without I2C_FUNC_I2C the model refuses I2C_RDWR, so a connection on such an adapter gets its
// data through only by SMBus calls.
constexpr unsigned long kSmbusOnly = I2C_FUNC_SMBUS_QUICK | I2C_FUNC_SMBUS_BYTE | I2C_FUNC_SMBUS_BYTE_DATA |
                                     I2C_FUNC_SMBUS_WORD_DATA | I2C_FUNC_SMBUS_I2C_BLOCK;
using Mode = I2cDevConnection::Mode;

// At namespace scope because the callback is a plain function and cannot capture the fixture;
// SetUp empties it for each test.
std::vector<std::pair<uint32_t, uint32_t>> progress;
// The tests that pass this callback also pass 77, so the check shows that the user value comes
// back unchanged.
void WIRELINK_CALL Note(uint32_t index, uint32_t count, int32_t user) {
  progress.emplace_back(index, count);
  EXPECT_EQ(user, 77);
}

// Runs each test once per transfer mode. The results seen by the caller must be the same in both;
// only the logged kernel calls differ.
class I2cDevTest : public ::testing::TestWithParam<Mode> {
 protected:
  void SetUp() override {
    // The plain I2C adapter offers the SMBus calls as well, so the mode check below also shows
    // that plain I2C is preferred when both are there.
    kernel->functionality = GetParam() == Mode::kI2c ? (I2C_FUNC_I2C | kSmbusOnly) : kSmbusOnly;
    auto& registers = kernel->chips[0x68].registers;
    // Register n holds 0x80 + n, wrapping to 00 at register 80, so a byte read back tells which
    // register it came from.
    std::iota(registers.begin(), registers.end(), uint8_t{0x80});
    progress.clear();
    ASSERT_EQ(bus.Open("1"), kPortOk);
    ASSERT_EQ(bus.TransferMode(), GetParam());
  }
  // The kernel must be declared before the bus, whose initializer uses it; members are built in
  // the order of declaration and destroyed in reverse.
  std::shared_ptr<FakeI2cKernel> kernel = std::make_shared<FakeI2cKernel>();
  std::vector<uint32_t> pauses;
  I2cDevConnection bus{kernel, [this](uint32_t ms) { pauses.push_back(ms); }};
};

// An SMBus block carries at most 32 bytes, so 70 split into 32, 32 and 6, starting at registers
// 00, 20 and 40. The caller still sees one read: a single pause of 10 ms in either mode, and
// progress counted byte by byte up to 70 of 70.
TEST_P(I2cDevTest, SeventyByteReadIsOneCombinedTransferOrThreeBlockReads) {
  uint8_t image[70] = {};
  ASSERT_TRUE(bus.ReadRegisters(0, 0, 70, image, Note, 77));
  for (int n = 0; n < 70; ++n) ASSERT_EQ(image[n], 0x80 + n) << n;
  const std::vector<std::string> expected =
      GetParam() == Mode::kI2c
          ? std::vector<std::string>{"RDWR W68[00] R68(70)"}
          : std::vector<std::string>{"SMBUS R68 00 block(32)", "SMBUS R68 20 block(32)", "SMBUS R68 40 block(6)"};
  EXPECT_EQ(kernel->log, expected);
  EXPECT_EQ(pauses, std::vector<uint32_t>{10});
  ASSERT_EQ(progress.size(), 70u);
  EXPECT_EQ(progress.front(), std::make_pair(1u, 70u));
  EXPECT_EQ(progress.back(), std::make_pair(70u, 70u));
}

// Nine bytes make groups of 4, 4 and 1 at registers 10, 14 and 18. Each group names its own start
// register and is followed by its own 10 ms pause, hence three pauses, while progress runs on
// across the groups to 9 of 9.
TEST_P(I2cDevTest, WritesGoInGroupsOfFourEachWithItsRegisterAndPause) {
  const uint8_t data[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  ASSERT_TRUE(bus.WriteRegisters(0, 0x10, 9, data, Note, 77));
  const std::vector<std::string> expected =
      GetParam() == Mode::kI2c
          ? std::vector<std::string>{"RDWR W68[10 01 02 03 04]", "RDWR W68[14 05 06 07 08]", "RDWR W68[18 09]"}
          : std::vector<std::string>{"SMBUS W68 10 block[01 02 03 04]", "SMBUS W68 14 block[05 06 07 08]",
                                     "SMBUS W68 18 block[09]"};
  EXPECT_EQ(kernel->log, expected);
  EXPECT_EQ(pauses, (std::vector<uint32_t>{10, 10, 10}));
  for (int n = 0; n < 9; ++n) EXPECT_EQ(kernel->chips[0x68].registers[0x10 + n], n + 1);
  ASSERT_EQ(progress.size(), 9u);
  EXPECT_EQ(progress.back(), std::make_pair(9u, 9u));
}

// The sub-address is added to 0x68: 3 reaches the chip at 0x6B, and 1 gives 0x69, where there is
// none.
TEST_P(I2cDevTest, SubAddressChoosesTheDeviceAndAnAbsentOneFails) {
  kernel->chips[0x6B].registers[5] = 0xA5;
  uint8_t byte = 0;
  ASSERT_TRUE(bus.ReadRegisters(3, 5, 1, &byte, nullptr, 0));
  EXPECT_EQ(byte, 0xA5);

  kernel->log.clear();
  const uint8_t value = 0x11;
  EXPECT_FALSE(bus.ReadRegisters(1, 0, 1, &byte, Note, 77));
  EXPECT_FALSE(bus.WriteRegisters(1, 8, 1, &value, Note, 77));
  // Progress tells of bytes that went through, so a failed transfer of one byte must not report
  // it.
  EXPECT_TRUE(progress.empty());
  EXPECT_EQ(kernel->log.size(), 2u);  // the write stops at its first failed group
  EXPECT_NE(kernel->log.back().find("NACK"), std::string::npos);
}

// With no bytes to fetch, only the register address is sent: a one-byte write message in plain
// I2C, a byte write in SMBus. It still needs an acknowledge, so the call fails for sub-address 2,
// where no chip answers.
TEST_P(I2cDevTest, ReadOfNoBytesStillAddressesTheRegister) {
  ASSERT_TRUE(bus.ReadRegisters(0, 0x21, 0, nullptr, nullptr, 0));
  EXPECT_EQ(kernel->log, std::vector<std::string>{GetParam() == Mode::kI2c ? "RDWR W68[21]" : "SMBUS W68 21 byte"});
  EXPECT_FALSE(bus.ReadRegisters(2, 0x21, 0, nullptr, nullptr, 0));
}

// Unlike an empty read, an empty write must not reach the bus at all, and the null data pointer is
// acceptable with a count of zero.
TEST_P(I2cDevTest, WriteOfNoBytesSendsNothing) {
  ASSERT_TRUE(bus.WriteRegisters(0, 0x10, 0, nullptr, nullptr, 0));
  EXPECT_TRUE(kernel->log.empty());
}

INSTANTIATE_TEST_SUITE_P(Adapters, I2cDevTest, ::testing::Values(Mode::kI2c, Mode::kSmbusBlock),
                         [](const auto& info) { return info.param == Mode::kI2c ? "PlainI2c" : "SmbusOnly"; });

TEST(I2cDevSmbus, AnAddressHeldByAKernelDriverIsRefusedNotForced) {
  auto kernel = std::make_shared<FakeI2cKernel>();
  kernel->functionality = kSmbusOnly;
  // Indexing the map creates the chip. Without it the read would fail for want of a device, and
  // the test would not show that the held address is the reason.
  kernel->chips[0x68];
  kernel->heldByDriver.insert(0x68);
  I2cDevConnection bus(kernel, [](uint32_t) {});
  ASSERT_EQ(bus.Open("/dev/i2c-1"), kPortOk);
  uint8_t byte = 0;
  EXPECT_FALSE(bus.ReadRegisters(0, 0, 1, &byte, nullptr, 0));
  // Choosing the address already fails with EBUSY, so no transfer may follow it.
  EXPECT_TRUE(kernel->log.empty());
}

TEST(I2cDevOpen, RefusalsAreUnavailableAndLeaveNothingOpen) {
  struct Case {
    const char* what;
    std::string bus;
    unsigned long functionality;
    int openError;
  };
  // The first three names do not lead to a device, the next three fail on the way to an open one,
  // and the last two open but lack the needed functionality. Those last two are where a descriptor
  // could be left behind.
  const Case cases[] = {
      {"no bus named", "", I2C_FUNC_I2C, 0},
      {"not a number or a path", "i2c-1", I2C_FUNC_I2C, 0},
      {"negative number", "-1", I2C_FUNC_I2C, 0},
      {"no such device", "4", I2C_FUNC_I2C, 0},
      {"no permission", "1", I2C_FUNC_I2C, EACCES},
      {"not an i2c device", "1", I2C_FUNC_I2C, ENOTTY},
      {"SMBus without block writes", "1", I2C_FUNC_SMBUS_READ_I2C_BLOCK | I2C_FUNC_SMBUS_BYTE, 0},
      {"nothing usable", "1", I2C_FUNC_SMBUS_QUICK, 0},
  };
  for (const Case& c : cases) {
    auto kernel = std::make_shared<FakeI2cKernel>();
    kernel->functionality = c.functionality;
    if (c.openError != 0) kernel->openErrors["/dev/i2c-1"] = c.openError;
    {
      I2cDevConnection bus(kernel, [](uint32_t) {});
      EXPECT_EQ(bus.Open(c.bus), kPortUnavailable) << c.what;
    }
    EXPECT_EQ(kernel->openFds, 0) << c.what;
  }
}

// Opening some devices does something by itself (a watchdog starts counting
// down): a path that is not an i2c-dev character device is never opened.
TEST(I2cDevOpen, OnlyAnI2cDevDeviceIsEverOpened) {
  struct Other {
    const char* path;
    mode_t mode;
    dev_t device;
  };
  // Each entry fails a different part of the test for an i2c-dev device. The watchdog and the
  // serial port are character devices with another major; the disk has the right major but is a
  // block device; the last is a regular file that merely has a fitting name.
  const Other others[] = {
      {"/dev/watchdog", S_IFCHR | 0600, makedev(10, 130)},
      {"/dev/ttyS0", S_IFCHR | 0660, makedev(4, 64)},
      {"/dev/sda", S_IFBLK | 0660, makedev(kI2cDevMajor, 0)},
      {"/tmp/fifo", S_IFIFO | 0600, 0},
      {"/tmp/i2c-1", S_IFREG | 0600, 0},
  };
  for (const Other& other : others) {
    auto kernel = std::make_shared<FakeI2cKernel>();
    struct stat status {};
    status.st_mode = other.mode;
    status.st_rdev = other.device;
    kernel->otherFiles[other.path] = status;
    {
      I2cDevConnection bus(kernel, [](uint32_t) {});
      EXPECT_EQ(bus.Open(other.path), kPortUnavailable) << other.path;
    }
    // The model would open any of these paths and records each attempt, so an empty list proves
    // that the refusal came from the file's status alone. A count of zero descriptors would also
    // fit an open followed by a close.
    EXPECT_TRUE(kernel->opened.empty()) << other.path;
    EXPECT_EQ(kernel->openFds, 0) << other.path;
  }
}

// ---- generic transfers

// A message of a test: its address, read or write, and the bytes written
// (or, for a read, as many zeros as bytes to read).
struct Message {
  uint16_t address;
  bool read;
  std::vector<uint8_t> bytes;
};

// A connection on bus 1 with one chip at 0x50 whose register n holds 0x80 + n. The test gives the
// adapter's functionality and the messages, calls Run, then looks at the log, the pauses and the
// bytes in list.
class I2cDevTransfer {
 public:
  I2cDevTransfer(unsigned long functionality, std::vector<Message> list) : list(std::move(list)) {
    kernel->functionality = functionality;
    auto& registers = kernel->chips[0x50].registers;
    std::iota(registers.begin(), registers.end(), uint8_t{0x80});
    // EXPECT because the ASSERT macros return from the function, which a constructor does not
    // allow.
    EXPECT_EQ(bus.Open("1"), kPortOk);
    // Requests made while opening are not to count, so a later zero means that the transfer itself
    // asked for nothing.
    kernel->busRequests = 0;
  }
  bool Run(uint32_t pauseAfterStopUs = 10000) {
    std::vector<WirelinkMessage> messages;
    // The messages point straight into the vectors of list, so bytes read land there and the test
    // finds them after the call. The loop must take references, since pointers into copies would
    // dangle.
    for (Message& message : list) {
      messages.push_back({message.address, static_cast<uint16_t>(message.read ? WIRELINK_MESSAGE_READ : 0),
                          static_cast<uint32_t>(message.bytes.size()), message.bytes.data()});
    }
    return bus.Transfer(messages.data(), static_cast<uint32_t>(messages.size()), pauseAfterStopUs);
  }
  std::shared_ptr<FakeI2cKernel> kernel = std::make_shared<FakeI2cKernel>();
  std::vector<uint32_t> pausesUs;
  // Generic transfers rest in microseconds through the third argument; the millisecond pause of
  // register transfers is ignored here.
  I2cDevConnection bus{kernel, [](uint32_t) {}, [this](uint32_t us) { pausesUs.push_back(us); }};
  std::vector<Message> list;
};

// Messages pass to the kernel one for one, even the empty write at the end, and all in a single
// request with one pause after it. The read starts at register 10, set by the first message, and
// so gives 90 91 92.
TEST(I2cDevTransfer, PlainI2cMakesOneRdwrWithEachMessageAsGiven) {
  I2cDevTransfer rig(I2C_FUNC_I2C, {{0x50, false, {0x10}}, {0x50, true, {0, 0, 0}}, {0x50, false, {}}});
  CallScope scope;
  ASSERT_TRUE(rig.Run(2500));
  EXPECT_EQ(rig.kernel->log, std::vector<std::string>{"RDWR W50[10] R50(3) W50[]"});
  ASSERT_EQ(rig.kernel->lastRdwr.size(), 3u);
  const __u16 flags[3] = {0, I2C_M_RD, 0};
  for (size_t n = 0; n < 3; ++n) {
    EXPECT_EQ(rig.kernel->lastRdwr[n].addr, 0x50) << n;
    EXPECT_EQ(rig.kernel->lastRdwr[n].flags, flags[n]) << n;
    EXPECT_EQ(rig.kernel->lastRdwr[n].len, rig.list[n].bytes.size()) << n;
    // The same pointer, not just equal bytes: the kernel reads and fills the caller's own buffers.
    EXPECT_EQ(rig.kernel->lastRdwr[n].buf, rig.list[n].bytes.data()) << n;
  }
  EXPECT_EQ(rig.list[1].bytes, (std::vector<uint8_t>{0x90, 0x91, 0x92}));
  EXPECT_EQ(rig.pausesUs, std::vector<uint32_t>{2500});
  EXPECT_EQ(scope.Record().cause, WIRELINK_CAUSE_NONE);
}

// The kernel gives one error for the whole request and does not say which message met it. As both
// messages go to 0x51, the first one must have failed already, so the record can name it; messages
// count from 1.
TEST(I2cDevTransfer, AnAddressNobodyTakesIsTheFirstMessagesWhenAllShareIt) {
  I2cDevTransfer rig(I2C_FUNC_I2C, {{0x51, false, {0x10}}, {0x51, true, {0, 0}}});
  CallScope scope;
  EXPECT_FALSE(rig.Run(0));
  const FailureRecord& record = scope.Record();
  EXPECT_EQ(record.cause, WIRELINK_CAUSE_ADDRESS_NOT_ACKNOWLEDGED);
  EXPECT_EQ(record.systemError, ENXIO);
  EXPECT_EQ(record.message, 1u);
  EXPECT_EQ(record.address, 0x51);
  EXPECT_TRUE(rig.pausesUs.empty()) << "0: no rest beyond the kernel's own";
}

constexpr unsigned long kAllSmbus = kSmbusOnly;
// Lacks the quick and byte-data calls, so two-byte writes and one-byte reads have to use blocks,
// and a quick write cannot be made.
constexpr unsigned long kBlockOnly = I2C_FUNC_SMBUS_I2C_BLOCK | I2C_FUNC_SMBUS_BYTE;

struct SmbusShape {
  const char* name;
  unsigned long functionality;
  std::vector<Message> messages;
  std::string call;           // the log line of the one SMBus request
  std::vector<uint8_t> read;  // what the last message read
};

class I2cDevSmbusShapes : public ::testing::TestWithParam<SmbusShape> {};

TEST_P(I2cDevSmbusShapes, EachShapeIsTheOneSmbusCallThatMakesIt) {
  const SmbusShape& shape = GetParam();
  I2cDevTransfer rig(shape.functionality, shape.messages);
  // Only the lone byte read depends on this: it carries no register, so it reads at the chip's
  // pointer and gets 0x80 + 0x20 = 0xA0.
  rig.kernel->chips[0x50].pointer = 0x20;
  ASSERT_TRUE(rig.Run());
  EXPECT_EQ(rig.kernel->log, std::vector<std::string>{shape.call});
  // Shapes that only write leave read empty, and there is nothing to compare.
  if (!shape.read.empty()) {
    EXPECT_EQ(rig.list.back().bytes, shape.read);
  }
  EXPECT_EQ(rig.pausesUs, std::vector<uint32_t>{10000});
}

// The first byte written becomes the SMBus command and the rest its data, so 10 01 02 03 is a
// block of three at register 10. A write of one byte followed by a read joins into one read call
// with that byte as the command.
INSTANTIATE_TEST_SUITE_P(
    Shapes, I2cDevSmbusShapes,
    ::testing::Values(
        SmbusShape{"QuickWrite", kAllSmbus, {{0x50, false, {}}}, "SMBUS W50 00 quick", {}},
        SmbusShape{"ByteRead", kAllSmbus, {{0x50, true, {0}}}, "SMBUS R50 00 byte", {0xA0}},
        SmbusShape{"ByteWrite", kAllSmbus, {{0x50, false, {0x10}}}, "SMBUS W50 10 byte", {}},
        SmbusShape{"ByteDataWrite", kAllSmbus, {{0x50, false, {0x10, 0xAB}}}, "SMBUS W50 10 byte-data[AB]", {}},
        SmbusShape{
            "ByteDataRead", kAllSmbus, {{0x50, false, {0x10}}, {0x50, true, {0}}}, "SMBUS R50 10 byte-data", {0x90}},
        SmbusShape{"BlockRead",
                   kAllSmbus,
                   {{0x50, false, {0x10}}, {0x50, true, std::vector<uint8_t>(32)}},
                   "SMBUS R50 10 block(32)",
                   [] {
                     std::vector<uint8_t> bytes(32);
                     // Registers 10 to 2F hold 90 to AF, which is a full block of 32.
                     std::iota(bytes.begin(), bytes.end(), uint8_t{0x90});
                     return bytes;
                   }()},
        SmbusShape{"BlockWrite", kAllSmbus, {{0x50, false, {0x10, 1, 2, 3}}}, "SMBUS W50 10 block[01 02 03]", {}},
        // Without the byte-data calls, the same bytes on the wire by the
        // I2C-block ones.
        SmbusShape{"TwoByteWriteAsBlock", kBlockOnly, {{0x50, false, {0x10, 0xAB}}}, "SMBUS W50 10 block[AB]", {}},
        SmbusShape{"OneByteReadAsBlock",
                   kBlockOnly,
                   {{0x50, false, {0x10}}, {0x50, true, {0}}},
                   "SMBUS R50 10 block(1)",
                   {0x90}}),
    [](const auto& info) { return std::string(info.param.name); });

// The lengths sit just past the limits: 34 bytes written are a command and 33 of data, one more
// than a block holds, and a read of 33 is also one too many. The quick write has a valid shape but
// an adapter without the call, so its text differs.
TEST(I2cDevTransfer, ShapesNoSmbusCallMakesAreRefusedWithNothingAsked) {
  const struct {
    const char* name;
    unsigned long functionality;
    std::vector<Message> messages;
    const char* text;
  } cases[] = {
      {"two addresses", kAllSmbus, {{0x50, false, {0x10}}, {0x51, true, {0, 0}}}, "no SMBus call makes"},
      {"a read of two bytes alone", kAllSmbus, {{0x50, true, {0, 0}}}, "no SMBus call makes a read of 2 bytes at 0x50"},
      {"a write of 34 bytes", kAllSmbus, {{0x50, false, std::vector<uint8_t>(34)}}, "no SMBus call makes"},
      {"a read of 33 bytes",
       kAllSmbus,
       {{0x50, false, {0x10}}, {0x50, true, std::vector<uint8_t>(33)}},
       "no SMBus call makes"},
      {"three messages", kAllSmbus, {{0x50, false, {}}, {0x50, false, {}}, {0x50, false, {}}}, "no SMBus call makes"},
      {"a quick write without its call", kBlockOnly, {{0x50, false, {}}}, "and not an SMBus quick write"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    I2cDevTransfer rig(c.functionality, c.messages);
    CallScope scope;
    EXPECT_FALSE(rig.Run());
    EXPECT_EQ(scope.Record().cause, WIRELINK_CAUSE_NOT_SUPPORTED);
    EXPECT_NE(scope.Record().detail.find(c.text), std::string::npos) << scope.Record().detail;
    // The count includes the choice of address, so the whole list must be judged before even that
    // is asked.
    EXPECT_EQ(rig.kernel->busRequests, 0) << "no ioctl may reach the adapter";
    // Nothing was sent, so there is no STOP to rest after.
    EXPECT_TRUE(rig.pausesUs.empty());
  }
}

}  // namespace
}  // namespace wirelink::testing
