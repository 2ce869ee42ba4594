// One parallel port of the bench with the bus adapter plugged in: the port's
// three registers, and the open-collector buffers between the data latch and
// the bus wires (see Wiring.h).
//
// Idle values, as a port with nothing but the adapter attached shows them:
// - data (base + 0): the output latch, read back as written; 0xFF at power-up,
//   so both buffers let go and the bus idles high.
// - status (base + 1): 0x78 apart from the sensed SDA bit: nError, Select,
//   PaperOut and nAck (bits 3..6) float high, the reserved bits 0..2 read 0
//   (no EPP time-out); bit 7 reads 1 while SDA is low.
// - control (base + 2): raw 0xCC at power-up (nInit and nSelectIn set, as a
//   port left initialised); bits 0..5 read back as written, the direction bit
//   5 included (the port is bidirectional), bits 6..7 read 1 (not
//   implemented). The direction bit does not switch the latch off the buffers.
#pragma once

#include <cstdint>

#include "sim/Wires.h"
#include "sim/Wiring.h"

namespace sim {

inline constexpr uint8_t kIdleData = 0xFF;
inline constexpr uint8_t kIdleStatus = 0x78;
inline constexpr uint8_t kIdleControl = 0xCC;
inline constexpr uint8_t kControlWritable = 0x3F;

class SimPort {
 public:
  // The port drives wires as the master; they stay owned by the caller.
  explicit SimPort(Wires& wires);

  uint8_t Read(PortRegister reg) const;
  void Write(PortRegister reg, uint8_t value);

 private:
  uint8_t RegisterValue(PortRegister reg) const;
  void DriveWires();
  void Drive(const WireRow& row);

  Wires& wires_;
  uint8_t data_ = kIdleData;
  uint8_t control_ = kIdleControl;
};

}  // namespace sim
