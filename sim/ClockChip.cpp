/*
 * Answers as the clock chip on the I2C bus: target_ decodes the lines and calls the On... methods,
 * which move a register pointer through registers_. Time is latched at START, so a read of several
 * bytes shows one moment. Faults act by refusing an acknowledge, and the change hook waits for the
 * STOP.
 */
#include "sim/ClockChip.h"

namespace sim {

ClockChip::ClockChip(uint8_t address, const FaultSet& faults, Clock& clock, bool sclHigh, bool sdaHigh)
    : address_(static_cast<uint8_t>(address & 0xFE)),
      faults_(faults),
      clock_(clock),
      registers_(clock.MonotonicNs()),
      target_(*this, sclHigh, sdaHigh) {
  if (faults_.interruptedRead) {
    // Starts the chip in the middle of sending a byte, as after a read that was cut off.
    target_.ResumeSending(kInterruptedByte, kInterruptedBitsLeft);
  }
}

uint8_t ClockChip::Peek(int reg) {
  registers_.Latch(clock_.MonotonicNs());
  return registers_.Read(reg);
}

void ClockChip::Poke(int reg, uint8_t value) { registers_.Write(reg, value, clock_.MonotonicNs()); }

BatteryState ClockChip::Battery() { return registers_.Battery(clock_.MonotonicNs()); }

void ClockChip::Restore(const BatteryState& battery) { registers_.Restore(battery, clock_.MonotonicNs()); }

void ClockChip::OnStart(bool repeated) {
  registers_.Latch(clock_.MonotonicNs());
  dataBytes_ = 0;
  pointerNext_ = false;
  // A repeated START keeps the refusal, so a refused transaction stays refused to its end.
  if (!repeated) {
    firstAddress_ = true;
    refuseTransaction_ = false;
  }
}

bool ClockChip::OnAddress(uint8_t addressByte) {
  if ((addressByte & 0xFE) != address_) {
    return false;
  }
  if (firstAddress_) {
    firstAddress_ = false;
    ++transactions_;
    // Counted once per transaction that addresses this chip: with flakyEvery = 3, the 3rd, 6th and
    // 9th are refused.
    refuseTransaction_ = faults_.flakyEvery != 0 && transactions_ % faults_.flakyEvery == 0;
  }
  if (faults_.nackAddress || refuseTransaction_) {
    return false;
  }
  pointerNext_ = (addressByte & 0x01) == 0;
  return true;
}

bool ClockChip::OnWrite(uint8_t value) {
  if (pointerNext_) {
    pointerNext_ = false;
    // The first byte after a write address selects the register. The pointer outlives the
    // transaction, so a later read goes on from it.
    pointer_ = value;
    return true;
  }
  ++dataBytes_;
  // Data bytes count from 1 after each START, without the pointer byte. A refused byte is not
  // stored and the pointer stays.
  if (dataBytes_ == faults_.nackDataByte) {
    return false;
  }
  if (registers_.Write(pointer_, value, clock_.MonotonicNs())) {
    changed_ = true;
  }
  AdvancePointer();
  return true;
}

uint8_t ClockChip::OnRead() {
  const uint8_t value = registers_.Read(pointer_);
  AdvancePointer();
  return value;
}

void ClockChip::OnStop() {
  if (changed_) {
    changed_ = false;
    if (changeHook_) {
      changeHook_();
    }
  }
}

void ClockChip::AdvancePointer() { pointer_ = pointer_ == kRegisterCount - 1 ? 0 : static_cast<uint8_t>(pointer_ + 1); }

}  // namespace sim
