// A bus connection through the kernel's I2C device /dev/i2c-N, for the chip on
// any adapter Linux drives (USB adapters, a board's I2C pins). It makes the
// same transactions as the bit-bang engine, whole, through the kernel:
//   - an adapter with plain I2C: a read is one combined transfer (register
//     address, repeated START, all bytes read) with I2C_RDWR;
//   - an adapter with SMBus only: reads are SMBus "I2C block" reads of at
//     most 32 bytes each, every one addressing its own first register (so a
//     70-byte read is three transactions, at reg, reg + 32 and reg + 64).
// Writes keep the engine's rule on both: groups of at most four bytes, each a
// transaction of its own with its register address, each followed by the
// 10 ms pause. The 7-bit address is the engine's address byte shifted right:
// 0x68 + sub-address.
//
// A generic transfer is one I2C_RDWR with the adapter's plain I2C; with SMBus
// only, the shapes the SMBus calls make (a quick write, a byte read or
// write, a byte-data read or write, an I2C-block read or write), each where
// the adapter offers it, and nothing else.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "../BusConnection.h"
#include "HoraluxHardware.h"
#include "I2cDevSystem.h"

namespace wirelink {

// The WIRELINK_BACKEND value that chooses this connection.
extern const char* const kI2cDevBackendName;

class I2cDevConnection : public BusConnection {
 public:
  static constexpr uint32_t kWriteGroupBytes = HORALUX_WRITE_GROUP_BYTES;
  static constexpr uint32_t kSmbusBlockBytes = I2C_SMBUS_BLOCK_MAX;  // 32
  static constexpr uint32_t kPauseMs = HORALUX_STOP_PAUSE_MS;

  enum class Mode { kI2c, kSmbusBlock };
  using PauseMs = std::function<void(uint32_t)>;
  using PauseUs = std::function<void(uint32_t)>;

  // pause takes the chip's calls' pauses, pauseUs the rest after a generic
  // transfer (without one: pause in whole milliseconds, rounded up).
  explicit I2cDevConnection(std::shared_ptr<I2cDevSystem> system, PauseMs pause = nullptr, PauseUs pauseUs = nullptr);
  I2cDevConnection(const I2cDevConnection&) = delete;
  I2cDevConnection& operator=(const I2cDevConnection&) = delete;
  ~I2cDevConnection() override;

  // Opens the bus (a WIRELINK_I2C_BUS value) and learns what the adapter can
  // do: 0, or -3 when the bus cannot be opened or offers neither plain I2C
  // nor SMBus I2C-block transfers (the reason under WIRELINK_DEBUG=1).
  int32_t Open(const std::string& bus);
  Mode TransferMode() const { return mode; }

  bool WriteRegisters(int32_t sub, int32_t reg, uint32_t count, const uint8_t* data, ProgressCallback callback,
                      int32_t user) override;
  bool ReadRegisters(int32_t sub, int32_t reg, uint32_t count, uint8_t* buffer, ProgressCallback callback,
                     int32_t user) override;
  bool Transfer(const WirelinkMessage* messages, uint32_t count, uint32_t pauseAfterStopUs) override;

 private:
  bool TransferCombined(const WirelinkMessage* messages, uint32_t count);
  bool TransferSmbus(const WirelinkMessage* messages, uint32_t count, bool& sent);
  bool TransferFailed(const WirelinkMessage* messages, uint32_t count, int error);
  bool NotSupported(const WirelinkMessage* messages, const std::string& why);
  bool WriteGroup(uint16_t address, uint8_t reg, const uint8_t* data, uint32_t count);
  bool ReadCombined(uint16_t address, uint8_t reg, uint8_t* buffer, uint32_t count);
  bool ReadBlock(uint16_t address, uint8_t reg, uint8_t* buffer, uint32_t count);
  bool AddressOnly(uint16_t address, uint8_t reg);
  bool UseAddress(uint16_t address);
  bool Failed(const char* what, uint16_t address);

  std::shared_ptr<I2cDevSystem> system;
  PauseMs pause;
  PauseUs pauseUs;
  std::string path;
  int fd = -1;
  Mode mode = Mode::kI2c;
  unsigned long functionality = 0;
  long addressInUse = -1;  // set by I2C_SLAVE for SMBus requests
};

}  // namespace wirelink
