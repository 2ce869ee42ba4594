// The port back-end: what carries each register access of a parallel port to
// the hardware (the kernel's ppdev device, /dev/port, or the simulated bench).
// One instance serves the whole process; ParallelPort reaches it through the
// process-wide driver state (DriverState.h).
#pragma once

#include <cstdint>

namespace wirelink {

class PortDriver {
 public:
  virtual ~PortDriver() = default;

  // Makes the port whose data register is at base reachable for this
  // connection. False when there is no such port or it cannot be opened.
  // Every successful Attach is matched by one Detach of the same base.
  virtual bool Attach(uint16_t base) = 0;
  virtual void Detach(uint16_t base) = 0;

  // One register access each, at an I/O address base + 0..2 of an attached
  // port. The raw register values: no inversion is applied at this level.
  // False when the request failed; a read then leaves value unchanged.
  virtual bool Read(uint16_t address, uint8_t& value) = 0;
  virtual bool Write(uint16_t address, uint8_t value) = 0;
};

}  // namespace wirelink
