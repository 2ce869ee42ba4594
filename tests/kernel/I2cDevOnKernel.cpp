/*
 * Checks the library's i2c-dev back-end by comparing it with a second way to the same chip. The
 * modules are loaded, the stub's bus is looked up in sysfs, and RawChip fills the registers; the
 * exports then read and write them, and RawChip confirms what a write really stored. The back-end
 * and bus are chosen through environment variables, which must be set before each Initialize and
 * are removed at the end.
 */
#include "I2cDevOnKernel.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "GuestMachine.h"
#include "wirelink.h"

namespace wirelink::vmtest {
namespace {

constexpr int kChip = 0x68;
constexpr int kRegisters = 70;
const char* const kStubName = "SMBus stub driver";

// The bus number of the stub's adapter, or -1.
int StubBus() {
  DIR* folder = opendir("/sys/class/i2c-dev");
  if (folder == nullptr) return -1;
  int found = -1;
  while (dirent* entry = readdir(folder)) {
    const std::string name = entry->d_name;
    // The folder also lists "." and "..", which this skips.
    if (name.rfind("i2c-", 0) != 0) continue;
    const std::string adapter = ReadFile("/sys/class/i2c-dev/" + name + "/name");
    // sysfs ends the name with a newline that ReadFile keeps, so only the beginning is compared.
    // The number follows the four characters of "i2c-": "i2c-3" gives 3.
    if (adapter.rfind(kStubName, 0) == 0) found = std::atoi(name.c_str() + 4);
  }
  closedir(folder);
  return found;
}

// The stub's registers through plain SMBus byte transfers, past the library.
class RawChip {
 public:
  explicit RawChip(const std::string& path) : fd(open(path.c_str(), O_RDWR | O_CLOEXEC)) {
    // The address chosen here holds for every later transfer on this descriptor. If either step
    // fails, ok stays false and Write and Read fail without a transfer.
    ok = fd >= 0 && ioctl(fd, I2C_SLAVE, kChip) == 0;
  }
  ~RawChip() {
    if (fd >= 0) close(fd);
  }
  bool Write(uint8_t reg, uint8_t value) {
    i2c_smbus_data data{};
    data.byte = value;
    i2c_smbus_ioctl_data request{I2C_SMBUS_WRITE, reg, I2C_SMBUS_BYTE_DATA, &data};
    return ok && ioctl(fd, I2C_SMBUS, &request) == 0;
  }
  int Read(uint8_t reg) {
    i2c_smbus_data data{};
    i2c_smbus_ioctl_data request{I2C_SMBUS_READ, reg, I2C_SMBUS_BYTE_DATA, &data};
    // -1 is no byte value, so a failed read can never equal an expected register.
    return ok && ioctl(fd, I2C_SMBUS, &request) == 0 ? data.byte : -1;
  }
  bool ok = false;

 private:
  int fd;
};

// A different value for each register: 0x30 for 0, 0x33 for 1, up to 0xFF for 69, the last one
// that fits a byte without wrapping.
uint8_t Filled(int reg) { return static_cast<uint8_t>(0x30 + reg * 3); }

}  // namespace

void I2cDevChecks(const CheckFunction& check) {
  std::string error;
  // The && stops at the first module that fails, so error holds that module's reason.
  const bool loaded =
      LoadModule("/modules/i2c-dev.ko", "", error) && LoadModule("/modules/i2c-stub.ko", "chip_addr=0x68", error);
  check(loaded, "i2c-dev and i2c-stub (chip at 0x68) load", error);
  if (!loaded) return;
  const int bus = StubBus();
  const std::string path = "/dev/i2c-" + std::to_string(bus);
  // With no bus found the && skips the two-second wait for a path that cannot exist.
  check(bus >= 0 && WaitForPath(path, 2000), "the stub's adapter has a device node", path);
  if (bus < 0) return;

  RawChip raw(path);
  bool filled = raw.ok;
  for (int reg = 0; filled && reg < kRegisters; ++reg) filled = raw.Write(reg, Filled(reg));
  check(filled, "registers 0-69 filled through SMBus byte writes", {});

  setenv("WIRELINK_BACKEND", "i2c-dev", 1);
  setenv("WIRELINK_I2C_BUS", std::to_string(bus).c_str(), 1);
  BusHandle handle = nullptr;
  check(Initialize(0x378, &handle) == WIRELINK_SUCCESS, "Initialize on the bus number gives 0", {});

  uint8_t image[kRegisters] = {};
  // 70 bytes are more than the 32 one SMBus block can carry, so this read has to be put together
  // from several transfers.
  int32_t result = ReadBuffer(handle, 0, 0, image, kRegisters, nullptr, 0);
  std::string wrong;
  for (int reg = 0; reg < kRegisters; ++reg) {
    if (image[reg] != Filled(reg)) wrong += " " + std::to_string(reg);
  }
  check(result == WIRELINK_SUCCESS && wrong.empty(), "a 70-byte ReadBuffer (SMBus blocks) equals what was filled",
        "code " + std::to_string(result) + ", wrong at" + wrong);

  uint8_t ram[56];
  // Runs from 0xA0 to 0xBF, then from 0x80 to 0x97. None of these equals what the fill left in the
  // same register, so a byte that was not stored shows up.
  for (int n = 0; n < 56; ++n) ram[n] = static_cast<uint8_t>(0xA0 ^ n);
  result = SendBuffer(handle, 0, 8, ram, 56, nullptr, 0);
  wrong.clear();
  for (int n = 0; n < 56; ++n) {
    if (raw.Read(static_cast<uint8_t>(8 + n)) != ram[n]) wrong += " " + std::to_string(8 + n);
  }
  check(result == WIRELINK_SUCCESS && wrong.empty(), "a 56-byte SendBuffer at 8 is in the chip, read back raw",
        "code " + std::to_string(result) + ", wrong at" + wrong);
  uint8_t back[56] = {};
  result = ReadBuffer(handle, 0, 8, back, 56, nullptr, 0);
  check(result == WIRELINK_SUCCESS && std::equal(back, back + 56, ram), "and read back through ReadBuffer",
        std::to_string(result));

  // Register 8 still holds ram[0], 0xA0, so the word should be 0x5AA0; the detail prints it in
  // decimal, 23200.
  uint16_t word = 0;
  result = SendByte(handle, 0, 7, 0x5A);
  const int32_t wordResult = ReadWord(handle, 0, 7, &word);
  check(result == WIRELINK_SUCCESS && wordResult == WIRELINK_SUCCESS && word == ((0x5A << 8) | ram[0]),
        "SendByte(7, 0x5A) then ReadWord(7) gives 0x5A high, register 8 low", std::to_string(word));

  // A value the failed read must leave alone; with 0 a cleared output could not be told from an
  // untouched one.
  uint8_t untouched = 0xEE;
  result = ReadByte(handle, 1, 0, &untouched);
  check(result == WIRELINK_NO_ACK && untouched == 0xEE, "sub-address 1 (0x69, no chip) gives -1, value untouched",
        std::to_string(result));
  UnInitialize(&handle);

  // The same variable takes a device path as well as a bare number.
  setenv("WIRELINK_I2C_BUS", path.c_str(), 1);
  result = Initialize(0x378, &handle);
  check(result == WIRELINK_SUCCESS, "Initialize on the device's path gives 0", std::to_string(result));
  UnInitialize(&handle);

  setenv("WIRELINK_I2C_BUS", std::to_string(bus + 7).c_str(), 1);
  result = Initialize(0x378, &handle);
  check(result == WIRELINK_PORT_UNAVAILABLE && handle == nullptr, "a bus number with no device gives -3",
        std::to_string(result));
  unsetenv("WIRELINK_BACKEND");
  unsetenv("WIRELINK_I2C_BUS");
}

}  // namespace wirelink::vmtest
