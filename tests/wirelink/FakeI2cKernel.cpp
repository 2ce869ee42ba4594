/*
 * Answers the I2C device calls from memory, with the kernel's convention of -1 and errno on
 * failure. Open hands out a descriptor, which the later calls check before anything else; SMBus
 * requests also need an address chosen by SetAddress, while each RDWR message brings its own.
 * Transfers check the adapter's functionality and their limits first, then work on the registers
 * of the addressed chip and add one line to the log. A request refused by those checks leaves no
 * line, but an address without a chip leaves one ending in NACK.
 */
#include "FakeI2cKernel.h"

#include <sys/sysmacros.h>

#include <cerrno>
#include <cstdio>

namespace wirelink::testing {

namespace {

// Every successful open gives this same number, so openFds has to be a count: it returns to zero
// only when each open has had its close.
constexpr int kFd = 7;
constexpr uint32_t kRdwrMaxMessages = 42;
constexpr uint32_t kRdwrMaxBytes = 8192;

std::string Hex(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X", value);
  return text;
}

}  // namespace

int FakeI2cKernel::Fail(int error) {
  errno = error;
  return -1;
}

// Paths in otherFiles are looked up first, so an entry there hides a bus of the same name.
int FakeI2cKernel::Stat(const std::string& path, struct stat& status) {
  const auto other = otherFiles.find(path);
  if (other != otherFiles.end()) {
    status = other->second;
    return 0;
  }
  if (buses.count(path) == 0) return Fail(ENOENT);
  status = {};
  status.st_mode = S_IFCHR | 0660;
  status.st_rdev = makedev(kI2cDevMajor, 1);
  return 0;
}

int FakeI2cKernel::Open(const std::string& path) {
  // Noted before the outcome is known, so refused opens are listed too.
  opened.push_back(path);
  const auto other = otherFiles.find(path);
  if (other != otherFiles.end()) {
    ++openFds;
    return kFd;  // the kernel opens whatever it is asked to
  }
  const auto refused = openErrors.find(path);
  if (refused != openErrors.end()) return Fail(refused->second);
  if (buses.count(path) == 0) return Fail(ENOENT);
  ++openFds;
  return kFd;
}

void FakeI2cKernel::Close(int fd) {
  if (fd == kFd) --openFds;
}

int FakeI2cKernel::Functionality(int fd, unsigned long& result) {
  if (fd != kFd) return Fail(EBADF);
  result = functionality;
  return 0;
}

int FakeI2cKernel::SetAddress(int fd, unsigned long address) {
  // Counted ahead of the checks, so a request that fails still shows that it was made.
  ++busRequests;
  if (fd != kFd) return Fail(EBADF);
  if (address > 0x7F) return Fail(EINVAL);
  if (heldByDriver.count(static_cast<uint16_t>(address)) != 0) return Fail(EBUSY);
  slaveAddress = address;
  addressSet = true;
  return 0;
}

// "W68[00 01] R68(70)": one message each, as the bus sees them.
int FakeI2cKernel::Transfer(int fd, i2c_rdwr_ioctl_data& transfer) {
  ++busRequests;
  if (fd != kFd) return Fail(EBADF);
  if ((functionality & I2C_FUNC_I2C) == 0) return Fail(EOPNOTSUPP);
  if (transfer.nmsgs == 0 || transfer.nmsgs > kRdwrMaxMessages) return Fail(EINVAL);
  // All lengths are checked before the first message runs, so an oversized last message leaves the
  // chips untouched.
  for (uint32_t i = 0; i < transfer.nmsgs; ++i) {
    if (transfer.msgs[i].len > kRdwrMaxBytes) return Fail(EINVAL);
  }
  // Copies the message headers only; each buf still points at the caller's bytes, which lets a
  // test compare the pointers.
  lastRdwr.assign(transfer.msgs, transfer.msgs + transfer.nmsgs);
  std::string line = "RDWR";
  for (uint32_t i = 0; i < transfer.nmsgs; ++i) {
    const i2c_msg& message = transfer.msgs[i];
    const bool reading = (message.flags & I2C_M_RD) != 0;
    line += std::string(" ") + (reading ? "R" : "W") + Hex(message.addr);
    const auto chip = chips.find(message.addr);
    // The transfer ends at the first address without a chip. Messages ahead of it have already
    // taken effect, and later ones do not appear in the line.
    if (chip == chips.end()) {
      log.push_back(line + " NACK");
      return Fail(ENXIO);
    }
    auto& registers = chip->second.registers;
    uint8_t& pointer = chip->second.pointer;
    if (reading) {
      // The 8-bit pointer wraps from FF to 00, which keeps it inside the 256 registers.
      for (uint32_t n = 0; n < message.len; ++n) message.buf[n] = registers[pointer++];
      line += "(" + std::to_string(message.len) + ")";
    } else {
      line += "[";
      for (uint32_t n = 0; n < message.len; ++n) {
        line += (n == 0 ? "" : " ") + Hex(message.buf[n]);
        // The first byte only sets the pointer: 10 01 02 stores 01 at 10 and 02 at 11, and leaves
        // the pointer at 12. An empty write leaves it as it was.
        if (n == 0) {
          pointer = message.buf[0];
        } else {
          registers[pointer++] = message.buf[n];
        }
      }
      line += "]";
    }
  }
  log.push_back(line);
  return static_cast<int>(transfer.nmsgs);
}

// "SMBUS R68 10 block(32)", "SMBUS W68 10 block[01 02]", "SMBUS W68 10 byte",
// "SMBUS R68 00 byte", "SMBUS W68 10 byte-data[AB]", "SMBUS R68 10 byte-data",
// "SMBUS W68 00 quick". A byte write sets the chip's pointer; a byte read
// reads at it.
int FakeI2cKernel::Smbus(int fd, i2c_smbus_ioctl_data& request) {
  ++busRequests;
  if (fd != kFd) return Fail(EBADF);
  if (!addressSet) return Fail(EINVAL);
  const bool reading = request.read_write == I2C_SMBUS_READ;
  std::string line = std::string("SMBUS ") + (reading ? "R" : "W") + Hex(slaveAddress) + " " + Hex(request.command);
  unsigned long needed = 0;
  switch (request.size) {
    case I2C_SMBUS_QUICK:
      needed = I2C_FUNC_SMBUS_QUICK;
      break;
    case I2C_SMBUS_BYTE:
      needed = reading ? I2C_FUNC_SMBUS_READ_BYTE : I2C_FUNC_SMBUS_WRITE_BYTE;
      break;
    case I2C_SMBUS_BYTE_DATA:
      needed = reading ? I2C_FUNC_SMBUS_READ_BYTE_DATA : I2C_FUNC_SMBUS_WRITE_BYTE_DATA;
      break;
    case I2C_SMBUS_I2C_BLOCK_DATA:
      needed = reading ? I2C_FUNC_SMBUS_READ_I2C_BLOCK : I2C_FUNC_SMBUS_WRITE_I2C_BLOCK;
      break;
    default:
      return Fail(EINVAL);  // the model knows no other transfer
  }
  if ((functionality & needed) != needed) return Fail(EOPNOTSUPP);
  // A quick transfer has no data and a byte write carries its value in the command, so both may
  // come with a null data pointer.
  const bool carriesData = request.size == I2C_SMBUS_I2C_BLOCK_DATA || request.size == I2C_SMBUS_BYTE_DATA ||
                           (request.size == I2C_SMBUS_BYTE && reading);
  if (carriesData && request.data == nullptr) return Fail(EINVAL);
  uint8_t length = 0;
  if (request.size == I2C_SMBUS_I2C_BLOCK_DATA) {
    // For reads as well as writes the caller puts the length in block[0]; the data starts at
    // block[1].
    length = request.data->block[0];
    if (length == 0 || length > I2C_SMBUS_BLOCK_MAX) return Fail(EINVAL);
  }
  const auto chip = chips.find(static_cast<uint16_t>(slaveAddress));
  if (chip == chips.end()) {
    log.push_back(line + " NACK");
    return Fail(ENXIO);
  }
  auto& registers = chip->second.registers;
  // Byte-data and block transfers advance this copy, so the chip's stored pointer is moved only by
  // the byte transfers.
  uint8_t pointer = request.command;
  if (request.size == I2C_SMBUS_QUICK) {
    line += " quick";
  } else if (request.size == I2C_SMBUS_BYTE) {
    line += " byte";
    if (reading) {
      request.data->byte = registers[chip->second.pointer++];
    } else {
      chip->second.pointer = request.command;
    }
  } else if (request.size == I2C_SMBUS_BYTE_DATA) {
    if (reading) {
      request.data->byte = registers[pointer];
      line += " byte-data";
    } else {
      registers[pointer] = request.data->byte;
      line += " byte-data[" + Hex(request.data->byte) + "]";
    }
  } else if (reading) {
    for (uint32_t n = 1; n <= length; ++n) request.data->block[n] = registers[pointer++];
    line += " block(" + std::to_string(length) + ")";
  } else {
    line += " block[";
    for (uint32_t n = 1; n <= length; ++n) {
      line += (n == 1 ? "" : " ") + Hex(request.data->block[n]);
      registers[pointer++] = request.data->block[n];
    }
    line += "]";
  }
  log.push_back(line);
  return 0;
}

}  // namespace wirelink::testing
