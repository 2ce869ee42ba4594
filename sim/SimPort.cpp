#include "sim/SimPort.h"

namespace sim {

SimPort::SimPort(Wires& wires) : wires_(wires) { DriveWires(); }

uint8_t SimPort::RegisterValue(PortRegister reg) const {
  switch (reg) {
    case PortRegister::kData:
      return data_;
    case PortRegister::kControl:
      return control_;
    case PortRegister::kStatus:
      break;
  }
  return kIdleStatus;
}

uint8_t SimPort::Read(PortRegister reg) const {
  uint8_t value = RegisterValue(reg);
  for (const WireRow& row : kAdapterWiring) {
    if (row.sense && row.sense->reg == reg) {
      value = static_cast<uint8_t>((value & ~row.sense->mask) | TapSenses(*row.sense, wires_.High(row.line)));
    }
  }
  return value;
}

void SimPort::Write(PortRegister reg, uint8_t value) {
  switch (reg) {
    case PortRegister::kData:
      data_ = value;
      break;
    case PortRegister::kControl:
      control_ = static_cast<uint8_t>((kIdleControl & ~kControlWritable) | (value & kControlWritable));
      break;
    case PortRegister::kStatus:
      return;  // input only
  }
  DriveWires();
}

// When one write moves both buffers, SCL falls first and rises last: the data
// line then always changes while the clock is low, so a single write never
// makes a START or STOP out of what was meant as a data change.
void SimPort::DriveWires() {
  const WireRow& scl = WiringOf(Line::kScl);
  const bool sclLow = !TapReleases(scl.drive, RegisterValue(scl.drive.reg));
  if (sclLow) {
    Drive(scl);
  }
  for (const WireRow& row : kAdapterWiring) {
    if (row.line != Line::kScl) {
      Drive(row);
    }
  }
  if (!sclLow) {
    Drive(scl);
  }
}

void SimPort::Drive(const WireRow& row) {
  wires_.Pull(Driver::kMaster, row.line, !TapReleases(row.drive, RegisterValue(row.drive.reg)));
}

}  // namespace sim
