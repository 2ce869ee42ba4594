// One open bus connection as the exports see it: register writes and reads
// on one bus, whatever carries them. Two kinds exist: the bit-bang engine
// over a parallel port (LptDevice), and on Linux a bus the kernel drives
// (I2cDevConnection). The exports, their result codes and the process-wide
// driver count are the same for both.
#pragma once

#include <cstdint>

#include "wirelink.h"
#include "wirelink_results.h"

namespace wirelink {

class BusConnection {
 public:
  virtual ~BusConnection() = default;

  // Writes count bytes from reg on, in groups of at most
  // HORALUX_WRITE_GROUP_BYTES, each group a transaction of its own followed
  // by the pause after a STOP.
  virtual bool WriteRegisters(int32_t sub, int32_t reg, uint32_t count, const uint8_t* data, ProgressCallback callback,
                              int32_t user) = 0;
  // Reads count bytes from reg on. On failure, the bytes read so far may
  // already be in buffer.
  virtual bool ReadRegisters(int32_t sub, int32_t reg, uint32_t count, uint8_t* buffer, ProgressCallback callback,
                             int32_t user) = 0;
  // A generic transfer of messages already checked (addresses, flags,
  // lengths, data): repeated STARTs between them, one STOP, then
  // pauseAfterStopUs of rest. False with the failing message noted.
  virtual bool Transfer(const WirelinkMessage* messages, uint32_t count, uint32_t pauseAfterStopUs) = 0;
  // Why the last transfer failed. The kernel's i2c-dev driver gives errors,
  // not bus events, so a connection through it says only that it refused.
  virtual WirelinkCause LastFailure() const { return WIRELINK_CAUSE_KERNEL_REFUSED; }
};

}  // namespace wirelink
