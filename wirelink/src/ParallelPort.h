// Byte access to the three registers of one PC parallel port:
//   data    base + 0  read/write, no conversion
//   status  base + 1  read only, raw
//   control base + 2  read/write; the value seen is the line levels:
//                     read (raw ^ 0x0B) & 0x3F, write raw = (value ^ 0x0B) & 0x3F
// Bits 0, 1 and 3 of the control register are inverted by the port hardware;
// bit 5 is the data direction (1: data lines are inputs).
//
// Every access is one request to the process-wide port driver of the port's
// kind (DriverState.h), or, on a platform that needs no driver, one I/O
// instruction of the platform's direct path.
#pragma once

#include <cstdint>

#include "LinkOptions.h"

namespace wirelink {

// Codes of the register operations and of Open.
enum PortResult : int32_t {
  kPortOk = 0,
  kPortRequestFailed = -1,
  kPortNotOpen = -2,
  kPortUnavailable = -3,
};

struct DriverState;

class ParallelPort {
 public:
  static constexpr uint16_t kDataOffset = 0;
  static constexpr uint16_t kStatusOffset = 1;
  static constexpr uint16_t kControlOffset = 2;
  static constexpr uint8_t kControlInvertedBits = 0x0B;
  static constexpr uint8_t kControlMask = 0x3F;
  static constexpr uint8_t kControlDirectionBit = 0x20;

  ParallelPort() = default;
  ParallelPort(const ParallelPort&) = delete;
  ParallelPort& operator=(const ParallelPort&) = delete;
  // Releases the port: uncounts it and, at the last release, asks for the
  // driver's removal.
  virtual ~ParallelPort();

  // Opens the port at base through the driver the options choose (on Linux
  // the back-end; the options' own base is not used).
  int32_t Open(uint16_t base, const discovery::LinkOptions& options = {});

  int32_t ReadData(uint8_t& value);
  int32_t WriteData(uint8_t value);
  int32_t ReadStatus(uint8_t& value);
  int32_t ReadControl(uint8_t& value);
  int32_t WriteControl(uint8_t value);

  int32_t PortWrite(uint16_t port, uint8_t value);
  int32_t PortRead(uint16_t port, uint8_t& value);

  bool IsBidirectional() const { return bidirectional; }
  bool UsesDriver() const { return useDriver; }
  uint16_t Base() const { return base; }

 private:
  int32_t InstallProcessDriver(const discovery::LinkOptions& options);

  uint16_t base = 0;
  bool useDriver = false;
  bool bidirectional = false;
  // This port holds one count of the process-wide driver and one attachment
  // of its base; the release gives back exactly what the open took.
  bool counted = false;
  bool attached = false;
  DriverState* driver = nullptr;  // of the kind the options chose; lives as long as the process
};

}  // namespace wirelink
