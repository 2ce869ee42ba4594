// The clock chip as a wire-level state machine, fed any sequence of SCL and
// SDA levels. The first two bytes choose the chip's sub-address and faults;
// every further byte gives the master's two lines (bit 0 SDA, bit 1 SCL,
// 1 = released). The chip's clock stands still, so nothing but bus writes
// could change a register.
//
// Checked: the read-only registers (64-69) keep their values, and the chip
// pulls SDA only inside a transaction whose first byte after the last START
// was its own address (the acknowledge of that byte and what follows).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "sim/ClockChip.h"
#include "sim/Wires.h"

namespace {

using sim::Driver;
using sim::Line;

// What an independent observer of the wires knows about the transaction.
struct BusWatch {
  bool inTransaction = false;
  int bitsSinceStart = 0;
  uint8_t firstByte = 0;

  void OnChange(Line line, bool high, bool sclHigh) {
    if (line == Line::kSda && sclHigh) {
      inTransaction = !high;  // falling: START (or repeated START); rising: STOP
      bitsSinceStart = 0;
      firstByte = 0;
    } else if (line == Line::kScl && high && inTransaction && bitsSinceStart < 8) {
      ++bitsSinceStart;
    }
  }
  void Sample(bool sdaHigh) { firstByte = static_cast<uint8_t>((firstByte << 1) | (sdaHigh ? 1 : 0)); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t sub = data[0] & 0x07;
  sim::FaultSet faults;
  faults.nackAddress = (data[0] & 0x08) != 0;
  faults.flakyEvery = (data[0] >> 4) & 0x03;  // 0: off
  faults.nackDataByte = data[1] & 0x07;       // 0: off
  const uint8_t address = sim::ChipAddress(sub);

  sim::ManualClock clock(1700000000LL * sim::kNsPerSecond);
  sim::Wires wires;
  sim::ClockChip chip(address, faults, clock, true, true);
  uint8_t readOnly[sim::kRegisterCount - sim::kFirstReadOnly];
  for (int reg = sim::kFirstReadOnly; reg < sim::kRegisterCount; ++reg) {
    readOnly[reg - sim::kFirstReadOnly] = chip.Peek(reg);
  }

  BusWatch watch;
  wires.AddObserver([&](Line line, bool high) {
    const bool sclHigh = wires.High(Line::kScl);
    const int bitsBefore = watch.bitsSinceStart;
    watch.OnChange(line, high, sclHigh);
    if (watch.bitsSinceStart != bitsBefore) watch.Sample(wires.High(Line::kSda));
    chip.OnLines(sclHigh, wires.High(Line::kSda));
    const bool pulls = chip.PullsSdaLow();
    if (pulls) {
      const bool addressed = watch.inTransaction && watch.bitsSinceStart == 8 && (watch.firstByte & 0xFE) == address;
      if (!addressed) std::abort();  // driving the bus without having been addressed
    }
    wires.Pull(Driver::kDevice, Line::kSda, pulls);
  });

  for (size_t i = 2; i < size; ++i) {
    wires.Pull(Driver::kMaster, Line::kSda, (data[i] & 0x01) == 0);
    wires.Pull(Driver::kMaster, Line::kScl, (data[i] & 0x02) == 0);
  }

  for (int reg = sim::kFirstReadOnly; reg < sim::kRegisterCount; ++reg) {
    if (chip.Peek(reg) != readOnly[reg - sim::kFirstReadOnly]) std::abort();
  }
  return 0;
}
