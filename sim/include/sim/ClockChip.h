// The clock chip as an I2C target: its bus address, the register pointer, the
// register file and the faults it is told to show.
//
// Protocol: the first byte after the write address sets the register pointer;
// every further byte is written at the pointer (acknowledged even where it is
// ignored). A read sends from the pointer. The pointer advances after every
// byte written or sent and wraps from 69 to 0; a pointer set beyond 69 reads
// 0xFF, ignores writes, and counts on up to 255 and round to 0.
#pragma once

#include <cstdint>
#include <functional>

#include "sim/BusDevice.h"
#include "sim/Clock.h"
#include "sim/Faults.h"
#include "sim/I2cTarget.h"
#include "sim/RegisterFile.h"

namespace sim {

// The bus address, like the register map, is the bench's own copy on purpose
// (RegisterFile.h says why).
inline constexpr uint8_t kChipBaseAddress = 0xD0;

// The chip's 8-bit write address at a sub-address (0..7).
inline constexpr uint8_t ChipAddress(uint8_t subAddress) {
  return static_cast<uint8_t>(kChipBaseAddress | ((subAddress & 0x07) << 1));
}

// The byte an interrupted read (Faults.h) was sending, and how many of its
// bits were still to go: the last three, all 0.
inline constexpr uint8_t kInterruptedByte = 0xA8;
inline constexpr int kInterruptedBitsLeft = 3;

class ClockChip : public BusDevice, private I2cDevice {
 public:
  // The chip starts (powers up) at the clock's present time, on a bus whose
  // lines are at the given levels.
  ClockChip(uint8_t address, const FaultSet& faults, Clock& clock, bool sclHigh, bool sdaHigh);

  // The bus lines after every change of either.
  void OnLines(bool sclHigh, bool sdaHigh) override { target_.OnLines(sclHigh, sdaHigh); }
  bool PullsSdaLow() const override { return faults_.stuckSda || target_.PullsSdaLow(); }

  // Called at a STOP when the transaction changed what the battery keeps.
  void SetChangeHook(std::function<void()> hook) { changeHook_ = std::move(hook); }

  // Direct access, as of the clock's present time.
  uint8_t Peek(int reg);
  void Poke(int reg, uint8_t value);
  BatteryState Battery();
  void Restore(const BatteryState& battery);

 private:
  void OnStart(bool repeated) override;
  bool OnAddress(uint8_t addressByte) override;
  bool OnWrite(uint8_t value) override;
  uint8_t OnRead() override;
  void OnStop() override;
  void AdvancePointer();

  const uint8_t address_;
  const FaultSet faults_;
  Clock& clock_;
  RegisterFile registers_;
  I2cTarget target_;
  std::function<void()> changeHook_;

  uint8_t pointer_ = 0;
  bool pointerNext_ = false;        // the next byte written sets the pointer
  uint32_t dataBytes_ = 0;          // data bytes written since the last START
  uint32_t transactions_ = 0;       // transactions addressed to the chip
  bool firstAddress_ = false;       // no address byte yet in this transaction
  bool refuseTransaction_ = false;  // a flaky transaction: no address is acknowledged
  bool changed_ = false;            // the battery's share changed since the last STOP
};

}  // namespace sim
