/*
 * Carries register reads and writes, and free-form message lists, over a Linux I2C bus device.
 * Open checks the device, reads what the adapter can do and settles the mode: combined I2C
 * messages, or SMBus calls when plain I2C is not offered. The register methods cut their work into
 * groups or chunks that the mode can carry, while Transfer passes a list on as one transfer or
 * finds the single SMBus call equal to it. Failures are noted first with their cause, then with
 * the place, as far as the kernel's answer allows. The system object makes the device calls, and
 * fd, mode and functionality from Open steer everything after it.
 */
#include "I2cDevConnection.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "../BusClock.h"
#include "Backends.h"
#include "HoraluxHardware.h"
#include "I2cBusPath.h"
#include "../CallFailure.h"
#include "../DebugLog.h"
#include "../ParallelPort.h"

namespace wirelink {

const char* const kI2cDevBackendName = discovery::BackendName(discovery::Backend::kI2cDev);

namespace {

// The kernel refuses an I2C_RDWR message longer than this.
constexpr uint32_t kRdwrMessageMaxBytes = 8192;

// The bus address byte of the sub-address, as the kernel's 7-bit address.
uint16_t SevenBitAddress(int32_t sub) { return HoraluxSevenBitAddress(static_cast<uint32_t>(sub)); }

// Register numbers wrap within one byte: register 0xFE with offset 3 gives 0x101, which is sent as
// 0x01.
uint8_t RegisterByte(int32_t reg, uint32_t offset) {
  return static_cast<uint8_t>((static_cast<uint32_t>(reg) + offset) & 0xFFu);
}

}  // namespace

I2cDevConnection::I2cDevConnection(std::shared_ptr<I2cDevSystem> system, PauseMs pauseMs, PauseUs pauseMicroseconds)
    : system(std::move(system)), pause(pauseMs ? std::move(pauseMs) : PauseMs(SleepMs)) {
  if (pauseMicroseconds) {
    pauseUs = std::move(pauseMicroseconds);
  } else if (pauseMs) {
    pauseUs = [this](uint32_t us) { pause((us + 999u) / 1000u); };
  } else {
    pauseUs = SleepUs;
  }
}

I2cDevConnection::~I2cDevConnection() {
  if (fd >= 0) system->Close(fd);
}

int32_t I2cDevConnection::Open(const std::string& bus) {
  path = discovery::I2cBusPath(bus);
  if (path.empty()) {
    NoteFailure(WIRELINK_CAUSE_BAD_OPTION, 0,
                bus.empty() ? std::string("no I2C bus given: the i2c-dev back-end needs ") + discovery::kI2cBusExpected
                            : "'" + bus + "' names no I2C bus: give " + discovery::kI2cBusExpected);
    return kPortUnavailable;
  }
  // Checked before it is opened: opening some character devices does
  // something by itself (a watchdog starts counting down).
  struct stat status {};
  if (system->Stat(path, status) != 0) {
    const int error = errno;
    NoteFailure(OpenCause(error), error,
                error == ENOENT ? path + " does not exist: no such I2C bus, or i2c-dev is not loaded"
                                : "cannot look at " + path + ": " + std::strerror(error));
    return kPortUnavailable;
  }
  if (!S_ISCHR(status.st_mode) || major(status.st_rdev) != kI2cDevMajor) {
    NoteFailure(WIRELINK_CAUSE_NOT_AN_I2C_BUS, 0,
                path + " is not an I2C bus device (a character device of major " + std::to_string(kI2cDevMajor) +
                    ", i2c-dev); not opened");
    return kPortUnavailable;
  }
  fd = system->Open(path);
  if (fd < 0) {
    const int error = errno;
    NoteFailure(OpenCause(error), error,
                error == EACCES || error == EPERM ? "no permission to open " + path
                                                  : "cannot open " + path + ": " + std::strerror(error));
    return kPortUnavailable;
  }
  // From here on a failed check returns with fd still set, and the destructor closes it.
  if (system->Functionality(fd, functionality) != 0) {
    const int error = errno;
    NoteFailure(WIRELINK_CAUSE_NOT_AN_I2C_BUS, error, path + " is not an I2C bus device: " + std::strerror(error));
    return kPortUnavailable;
  }
  constexpr unsigned long kBlockBoth = I2C_FUNC_SMBUS_READ_I2C_BLOCK | I2C_FUNC_SMBUS_WRITE_I2C_BLOCK;
  // Plain I2C is preferred because it can carry any message list. The SMBus mode needs both block
  // bits, since WriteGroup uses the block write and ReadBlock the block read; an adapter with only
  // one of them is refused.
  if ((functionality & I2C_FUNC_I2C) != 0) {
    mode = Mode::kI2c;
  } else if ((functionality & kBlockBoth) == kBlockBoth) {
    mode = Mode::kSmbusBlock;
    DebugLog("%s offers SMBus only: reads go in I2C-block transfers of at most %u bytes", path.c_str(),
             kSmbusBlockBytes);
  } else {
    char text[48];
    std::snprintf(text, sizeof text, " (functionality 0x%08lX)", functionality);
    NoteFailure(WIRELINK_CAUSE_NOT_AN_I2C_BUS, 0,
                path + " offers neither plain I2C nor SMBus I2C-block transfers" + text);
    return kPortUnavailable;
  }
  return kPortOk;
}

// The kernel's drivers say ENXIO for an address nobody acknowledged and
// EREMOTEIO for a refused data byte; anything else is the kernel's refusal,
// with its errno.
bool I2cDevConnection::Failed(const char* what, uint16_t address) {
  // errno is read before anything else, as the formatting and noting below may change it. The
  // constant false result lets callers write "succeeded || Failed(...)" as one return expression.
  const int error = errno;
  WirelinkCause cause = WIRELINK_CAUSE_KERNEL_REFUSED;
  if (error == ENXIO) cause = WIRELINK_CAUSE_ADDRESS_NOT_ACKNOWLEDGED;
  if (error == EREMOTEIO) cause = WIRELINK_CAUSE_DATA_NOT_ACKNOWLEDGED;
  if (error == EBUSY) cause = WIRELINK_CAUSE_PORT_BUSY;
  char text[64];
  std::snprintf(text, sizeof text, "%s at address 0x%02X failed: ", what, address);
  NoteFailure(cause, error, text + std::string(std::strerror(error)));
  return false;
}

// An SMBus request has no address field: the kernel uses the one last set on the descriptor. It is
// remembered to spare a call when the same device is used again, and only after success, so a
// refused address is tried afresh next time. Plain I2C messages carry their own address and do not
// need this.
bool I2cDevConnection::UseAddress(uint16_t address) {
  if (addressInUse == address) return true;
  if (system->SetAddress(fd, address) != 0) {
    if (errno == EBUSY) {
      char text[80];
      std::snprintf(text, sizeof text, "address 0x%02X is claimed by a kernel driver", address);
      NoteFailure(WIRELINK_CAUSE_PORT_BUSY, EBUSY, text);
      return false;
    }
    return Failed("choosing the device", address);
  }
  addressInUse = address;
  return true;
}

bool I2cDevConnection::WriteGroup(uint16_t address, uint8_t reg, const uint8_t* data, uint32_t count) {
  if (mode == Mode::kI2c) {
    // The register byte and the data must travel in one message, so they are joined here: 3 bytes
    // for register 0x10 become a 4-byte message starting with 0x10. The array has room for
    // kWriteGroupBytes of data, so count must not exceed that; WriteRegisters cuts its groups to
    // fit.
    uint8_t bytes[1 + kWriteGroupBytes];
    bytes[0] = reg;
    std::memcpy(bytes + 1, data, count);
    i2c_msg message{address, 0, static_cast<__u16>(1 + count), bytes};
    i2c_rdwr_ioctl_data transfer{&message, 1};
    return system->Transfer(fd, transfer) >= 0 || Failed("writing", address);
  }
  if (!UseAddress(address)) return false;
  i2c_smbus_data block{};
  // In an SMBus block the first element holds the length and the data starts at index 1; the
  // register goes separately, as the command byte of the request.
  block.block[0] = static_cast<__u8>(count);
  std::memcpy(block.block + 1, data, count);
  i2c_smbus_ioctl_data request{I2C_SMBUS_WRITE, reg, I2C_SMBUS_I2C_BLOCK_DATA, &block};
  return system->Smbus(fd, request) == 0 || Failed("writing", address);
}

bool I2cDevConnection::WriteRegisters(int32_t sub, int32_t reg, uint32_t count, const uint8_t* data,
                                      ProgressCallback callback, int32_t user) {
  const uint16_t address = SevenBitAddress(sub);
  // A count of zero skips the loop: nothing is sent, there is no pause, and the result is true.
  for (uint32_t done = 0; done < count;) {
    const uint32_t group = count - done < kWriteGroupBytes ? count - done : kWriteGroupBytes;
    const bool ok = WriteGroup(address, RegisterByte(reg, done), data + done, group);
    // The pause follows each group, a failed one included, before the outcome is looked at.
    pause(kPauseMs);
    if (!ok) {
      // The kernel says only that the group failed: its first byte is
      // the one named, unless nobody took the address at all.
      const FailureRecord* record = CurrentFailure();
      const bool addressed = record == nullptr || record->cause != WIRELINK_CAUSE_ADDRESS_NOT_ACKNOWLEDGED;
      // done has not moved for the failed group. If 8 bytes were written before it, the byte named
      // is 9 and the completed count is 8; with an unacknowledged address the byte named is 0.
      NoteWhere(address, RegisterByte(reg, done), addressed ? done + 1 : 0, done);
      return false;
    }
    // Progress is reported only once the whole group has gone out, so the callback gets a burst of
    // calls, one per byte, with done counting from 1 up to count.
    for (uint32_t inGroup = 0; inGroup < group; ++inGroup) {
      ++done;
      if (callback != nullptr) callback(done, count, user);
    }
  }
  return true;
}

bool I2cDevConnection::ReadCombined(uint16_t address, uint8_t reg, uint8_t* buffer, uint32_t count) {
  // Both messages go in one transfer, which puts a repeated START between them instead of a STOP.
  // The device keeps the register just set, and no other bus master can step in before the read.
  i2c_msg messages[2] = {{address, 0, 1, &reg}, {address, I2C_M_RD, static_cast<__u16>(count), buffer}};
  i2c_rdwr_ioctl_data transfer{messages, 2};
  return system->Transfer(fd, transfer) >= 0 || Failed("reading", address);
}

bool I2cDevConnection::ReadBlock(uint16_t address, uint8_t reg, uint8_t* buffer, uint32_t count) {
  if (!UseAddress(address)) return false;
  i2c_smbus_data block{};
  // The length element works both ways: it asks for count bytes here, and after the call it tells
  // how many came.
  block.block[0] = static_cast<__u8>(count);
  i2c_smbus_ioctl_data request{I2C_SMBUS_READ, reg, I2C_SMBUS_I2C_BLOCK_DATA, &block};
  if (system->Smbus(fd, request) != 0) return Failed("reading", address);
  // A differing length is treated as a failure before the copy, so buffer is left untouched rather
  // than partly filled.
  if (block.block[0] != count) {
    char text[80];
    std::snprintf(text, sizeof text, "reading at address 0x%02X gave %u bytes instead of %u", address, block.block[0],
                  count);
    NoteFailure(WIRELINK_CAUSE_KERNEL_REFUSED, 0, text);
    return false;
  }
  std::memcpy(buffer, block.block + 1, count);
  return true;
}

// A read of no bytes still addresses the device and its register: the
// register address alone, as a write.
bool I2cDevConnection::AddressOnly(uint16_t address, uint8_t reg) {
  if (mode == Mode::kI2c) {
    i2c_msg message{address, 0, 1, &reg};
    i2c_rdwr_ioctl_data transfer{&message, 1};
    return system->Transfer(fd, transfer) >= 0 || Failed("addressing", address);
  }
  if (!UseAddress(address)) return false;
  // A byte write sends the register as its only byte, which is just what is wanted here.
  if ((functionality & I2C_FUNC_SMBUS_WRITE_BYTE) != 0) {
    i2c_smbus_ioctl_data request{I2C_SMBUS_WRITE, reg, I2C_SMBUS_BYTE, nullptr};
    return system->Smbus(fd, request) == 0 || Failed("addressing", address);
  }
  // Without the byte write, a one-byte block read serves: it also sends the register first, and
  // the byte it brings is thrown away.
  uint8_t ignored = 0;
  return ReadBlock(address, reg, &ignored, 1);
}

bool I2cDevConnection::ReadRegisters(int32_t sub, int32_t reg, uint32_t count, uint8_t* buffer,
                                     ProgressCallback callback, int32_t user) {
  const uint16_t address = SevenBitAddress(sub);
  bool ok = true;
  if (count == 0) ok = AddressOnly(address, RegisterByte(reg, 0));
  // A plain I2C read of 10000 bytes goes as 8192 and then 1808. The second chunk starts at the
  // register byte for offset 8192, which equals the first one, because 8192 is a multiple of 256.
  const uint32_t chunkMax = mode == Mode::kI2c ? kRdwrMessageMaxBytes : kSmbusBlockBytes;
  for (uint32_t done = 0; ok && done < count;) {
    const uint32_t chunk = count - done < chunkMax ? count - done : chunkMax;
    ok = mode == Mode::kI2c ? ReadCombined(address, RegisterByte(reg, done), buffer + done, chunk)
                            : ReadBlock(address, RegisterByte(reg, done), buffer + done, chunk);
    // A failed chunk reports no progress and ends the outer loop; bytes of earlier chunks stay in
    // buffer.
    for (uint32_t inChunk = 0; ok && inChunk < chunk; ++inChunk) {
      ++done;
      if (callback != nullptr) callback(done, count, user);
    }
  }
  pause(kPauseMs);  // a read ends with the same pause as on the parallel port
  // The failure is placed at the first register of the whole read, with no byte named, even when a
  // later chunk failed.
  if (!ok) NoteWhere(address, reg, 0, 0);
  return ok;
}

namespace {

bool Reads(const WirelinkMessage& message) { return (message.flags & WIRELINK_MESSAGE_READ) != 0; }

std::string Hex2(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", value);
  return text;
}

// "a write of 3 bytes at 0x50, then a read of 4 bytes at 0x50"
std::string Shape(const WirelinkMessage* messages, uint32_t count) {
  // Longer lists are only counted, which keeps the failure text short.
  if (count > 3) return "a transfer of " + std::to_string(count) + " messages";
  std::string text;
  for (uint32_t n = 0; n < count; ++n) {
    const WirelinkMessage& message = messages[n];
    text += std::string(n == 0 ? "" : ", then ") + (Reads(message) ? "a read of " : "a write of ") +
            (message.length == 0   ? std::string("no bytes")
             : message.length == 1 ? std::string("1 byte")
                                   : std::to_string(message.length) + " bytes") +
            " at " + Hex2(message.address);
  }
  return text;
}

}  // namespace

// Nothing is sent when the adapter cannot make the transfer: the failure
// names the first message, as the whole list is what cannot be made.
bool I2cDevConnection::NotSupported(const WirelinkMessage* messages, const std::string& why) {
  // The first message is read without a check, so the list must hold at least one; the same goes
  // for TransferFailed and TransferSmbus.
  NoteFailure(WIRELINK_CAUSE_NOT_SUPPORTED, 0, why);
  NoteMessage(1, messages[0].address, Reads(messages[0]), messages[0].length, 0, 0);
  return false;
}

// The kernel says why, not where: the failing message is known only when
// there is one, or when every message goes to one address that nobody
// acknowledged (the first is where the address was first sent).
bool I2cDevConnection::TransferFailed(const WirelinkMessage* messages, uint32_t count, int error) {
  // The error comes in as an argument, captured by the caller right after the call. An errno not
  // listed below keeps the general cause.
  WirelinkCause cause = WIRELINK_CAUSE_KERNEL_REFUSED;
  if (error == ENXIO) cause = WIRELINK_CAUSE_ADDRESS_NOT_ACKNOWLEDGED;
  if (error == EREMOTEIO) cause = WIRELINK_CAUSE_DATA_NOT_ACKNOWLEDGED;
  if (error == EBUSY) cause = WIRELINK_CAUSE_PORT_BUSY;
  if (error == EOPNOTSUPP) cause = WIRELINK_CAUSE_NOT_SUPPORTED;  // refused before anything went out
  bool oneAddress = true;
  for (uint32_t n = 1; n < count; ++n) oneAddress = oneAddress && messages[n].address == messages[0].address;
  NoteFailure(cause, error, "the kernel refused the transfer on " + path + ": " + std::strerror(error));
  // With ENXIO, two messages to 0x50 are blamed on message 1. Messages to 0x50 and 0x51 leave open
  // which one failed, so the other branch notes message 0 and address -1. That branch still gives
  // the address if all messages share it, as when a data byte was refused.
  if (count == 1 || (oneAddress && cause == WIRELINK_CAUSE_ADDRESS_NOT_ACKNOWLEDGED)) {
    NoteMessage(1, messages[0].address, Reads(messages[0]), messages[0].length, 0, 0);
  } else {
    NoteMessage(0, oneAddress ? messages[0].address : -1, false, 0, 0, 0);
  }
  return false;
}

bool I2cDevConnection::TransferCombined(const WirelinkMessage* messages, uint32_t count) {
  // The list points straight at the callers' buffers, so read data lands there without a copy. Of
  // the message flags, only the read bit is passed to the kernel.
  std::vector<i2c_msg> list(count);
  for (uint32_t n = 0; n < count; ++n) {
    list[n].addr = messages[n].address;
    list[n].flags = Reads(messages[n]) ? I2C_M_RD : 0;
    list[n].len = static_cast<__u16>(messages[n].length);
    list[n].buf = messages[n].data;
  }
  i2c_rdwr_ioctl_data transfer{list.data(), count};
  const int done = system->Transfer(fd, transfer);
  // A successful combined transfer returns the number of messages made, so only a result equal to
  // count is a success.
  if (done == static_cast<int>(count)) return true;
  if (done < 0) return TransferFailed(messages, count, errno);
  // A driver that reports fewer messages than it was given: the rest did
  // not happen, and the transfer is no success.
  NoteFailure(
      WIRELINK_CAUSE_KERNEL_REFUSED, 0,
      "the kernel said it made " + std::to_string(done) + " of the " + std::to_string(count) + " messages on " + path);
  // done doubles as the index of the first message that was not made: with 1 of 3 done,
  // messages[1] is reported as message 2. The check keeps the index inside the list.
  if (static_cast<uint32_t>(done) < count) {
    const WirelinkMessage& missed = messages[done];
    NoteMessage(static_cast<uint32_t>(done) + 1, missed.address, Reads(missed), missed.length, 0, 0);
  }
  return false;
}

bool I2cDevConnection::TransferSmbus(const WirelinkMessage* messages, uint32_t count, bool& sent) {
  // Finds the one SMBus call that puts the same bytes on the bus as the list, then checks that the
  // adapter offers it, sets the address and makes the call. A list with no such call is refused
  // before anything is sent; splitting it into several calls would add STOPs the caller did not
  // ask for. sent tells Transfer whether the bus was used.
  const WirelinkMessage& first = messages[0];
  const bool oneWrite = count == 1 && !Reads(first);
  const bool oneRead = count == 1 && Reads(first);
  // A register pointer and a read from there: one command byte, a repeated
  // START, the bytes read.
  const bool commandThenRead =
      count == 2 && !Reads(first) && first.length == 1 && Reads(messages[1]) && messages[1].address == first.address;
  const uint32_t readLength = commandThenRead ? messages[1].length : 0;
  const auto offers = [this](unsigned long bits) { return (functionality & bits) == bits; };

  i2c_smbus_data data{};
  // Starts as a quick write, which needs no data; the first branch below uses it unchanged and the
  // later ones replace it.
  i2c_smbus_ioctl_data request{I2C_SMBUS_WRITE, 0, I2C_SMBUS_QUICK, nullptr};
  unsigned long needed = 0;
  const char* call = nullptr;
  if (oneWrite && first.length == 0) {
    needed = I2C_FUNC_SMBUS_QUICK;
    call = "an SMBus quick write";
  } else if (oneRead && first.length == 1) {
    request = {I2C_SMBUS_READ, 0, I2C_SMBUS_BYTE, &data};
    needed = I2C_FUNC_SMBUS_READ_BYTE;
    call = "an SMBus byte read";
  } else if (oneWrite && first.length == 1) {
    request = {I2C_SMBUS_WRITE, first.data[0], I2C_SMBUS_BYTE, nullptr};
    needed = I2C_FUNC_SMBUS_WRITE_BYTE;
    call = "an SMBus byte write";
  } else if (oneWrite && first.length == 2 &&
             (offers(I2C_FUNC_SMBUS_WRITE_BYTE_DATA) || !offers(I2C_FUNC_SMBUS_WRITE_I2C_BLOCK))) {
    // Two bytes fit either a byte-data write or an I2C block of one byte. The block is chosen only
    // when the adapter has it and lacks byte-data; with neither, this branch is still taken, and
    // the refusal below names the byte-data write.
    data.byte = first.data[1];
    request = {I2C_SMBUS_WRITE, first.data[0], I2C_SMBUS_BYTE_DATA, &data};
    needed = I2C_FUNC_SMBUS_WRITE_BYTE_DATA;
    call = "an SMBus byte-data write";
  } else if (oneWrite && first.length >= 2 && first.length <= 1 + I2C_SMBUS_BLOCK_MAX) {
    // The first byte becomes the command and the rest the block: a 5-byte message gives a block
    // length of 4. One command plus I2C_SMBUS_BLOCK_MAX data bytes is therefore the longest write.
    data.block[0] = static_cast<__u8>(first.length - 1);
    std::memcpy(data.block + 1, first.data + 1, first.length - 1);
    request = {I2C_SMBUS_WRITE, first.data[0], I2C_SMBUS_I2C_BLOCK_DATA, &data};
    needed = I2C_FUNC_SMBUS_WRITE_I2C_BLOCK;
    call = "an SMBus I2C-block write";
  } else if (commandThenRead && readLength == 1 &&
             (offers(I2C_FUNC_SMBUS_READ_BYTE_DATA) || !offers(I2C_FUNC_SMBUS_READ_I2C_BLOCK))) {
    // The same choice as for two-byte writes: a single byte is read as a block only if that is all
    // the adapter offers.
    request = {I2C_SMBUS_READ, first.data[0], I2C_SMBUS_BYTE_DATA, &data};
    needed = I2C_FUNC_SMBUS_READ_BYTE_DATA;
    call = "an SMBus byte-data read";
  } else if (commandThenRead && readLength >= 1 && readLength <= I2C_SMBUS_BLOCK_MAX) {
    data.block[0] = static_cast<__u8>(readLength);
    request = {I2C_SMBUS_READ, first.data[0], I2C_SMBUS_I2C_BLOCK_DATA, &data};
    needed = I2C_FUNC_SMBUS_READ_I2C_BLOCK;
    call = "an SMBus I2C-block read";
  } else {
    return NotSupported(messages, path + " offers SMBus only, and no SMBus call makes " + Shape(messages, count));
  }
  if (!offers(needed)) {
    char bits[40];
    std::snprintf(bits, sizeof bits, " (functionality 0x%08lX)", functionality);
    return NotSupported(
        messages, path + " offers SMBus only, and not " + call + ", which " + Shape(messages, count) + " needs" + bits);
  }
  if (!UseAddress(first.address)) {
    // Only the address choice failed, and its cause is already noted; sent stays false because no
    // message went out.
    NoteMessage(1, first.address, Reads(first), first.length, 0, 0);
    return false;
  }
  // Set before the call, since a call that fails may still have put something on the bus, and the
  // pause after it is then due as well.
  sent = true;
  if (system->Smbus(fd, request) != 0) return TransferFailed(messages, count, errno);
  // The size alone does not tell reads from writes, so the shape is tested too; a one-byte write
  // has the same size but nothing to bring back.
  if (request.size == I2C_SMBUS_BYTE && oneRead) first.data[0] = data.byte;
  if (request.size == I2C_SMBUS_BYTE_DATA && commandThenRead) messages[1].data[0] = data.byte;
  if (request.size == I2C_SMBUS_I2C_BLOCK_DATA && commandThenRead) {
    // The length is checked before the copy, so a short or long answer never reaches the caller's
    // buffer; the read is the second message, hence the 2.
    if (data.block[0] != readLength) {
      NoteFailure(WIRELINK_CAUSE_KERNEL_REFUSED, 0,
                  "the kernel gave " + std::to_string(data.block[0]) + " bytes instead of " +
                      std::to_string(readLength) + " on " + path);
      NoteMessage(2, first.address, true, readLength, 0, 0);
      return false;
    }
    std::memcpy(messages[1].data, data.block + 1, readLength);
  }
  return true;
}

bool I2cDevConnection::Transfer(const WirelinkMessage* messages, uint32_t count, uint32_t pauseAfterStopUs) {
  // A combined transfer counts as sent from the start, so its pause follows even when it fails.
  // For SMBus the flag starts false, and a list refused beforehand returns without the pause.
  bool sent = mode == Mode::kI2c;
  const bool ok = mode == Mode::kI2c ? TransferCombined(messages, count) : TransferSmbus(messages, count, sent);
  // The kernel keeps the bus-free time itself; the rest asked for follows
  // whatever went out.
  if (sent && pauseAfterStopUs > 0) pauseUs(pauseAfterStopUs);
  return ok;
}

}  // namespace wirelink
