/*
 * Maps register numbers onto the calendar, the control byte, RAM, a temperature and a counter.
 * Latch works out the time-dependent values for one moment and Read returns them as latched, so
 * callers latch first and multi-byte values fit together. Battery and Restore carry the state over
 * to another run; the temperature is not part of it.
 */
#include "sim/RegisterFile.h"

#include <cmath>

#include "sim/Clock.h"

namespace sim {
namespace {
constexpr double kPi = 3.14159265358979323846;
}  // namespace

uint32_t CounterCounts(int64_t fromNs, int64_t toNs) {
  // Taken modulo 2^32 by the conversion; a moment before the start counts none.
  return toNs > fromNs ? static_cast<uint32_t>((toNs - fromNs) / kCounterTickNs) : 0;
}

RegisterFile::RegisterFile(int64_t powerOnNs)
    : powerOnNs_(powerOnNs), calendar_(powerOnNs), counterBaseNs_(powerOnNs) {}

void RegisterFile::Latch(int64_t monotonicNs) {
  calendar_.CatchUp(monotonicNs);
  const int64_t upNs = monotonicNs - powerOnNs_;
  // Counted from a fixed base on every call, so the fractions of a tick dropped by the division do
  // not add up.
  counter_ = counterBase_ + CounterCounts(counterBaseNs_, monotonicNs);
  // Reduced to one period while still an integer, so the sine keeps its precision after a long
  // uptime.
  const double phase = 2.0 * kPi * static_cast<double>(upNs % (kTemperatureDriftPeriodSeconds * kNsPerSecond)) /
                       static_cast<double>(kTemperatureDriftPeriodSeconds * kNsPerSecond);
  temperature_ = static_cast<uint16_t>(kRoomTemperature + std::lround(kTemperatureDriftAmplitude * std::sin(phase)));
}

uint8_t RegisterFile::Read(int reg) const {
  if (reg < Calendar::kRegisterCount) {
    return calendar_.Read(reg);
  }
  if (reg == kControlRegister) {
    return control_;
  }
  if (reg <= kRamLast) {
    return ram_[reg - kRamFirst];
  }
  if (reg == kTemperatureHigh || reg == kTemperatureLow) {
    return static_cast<uint8_t>(reg == kTemperatureHigh ? temperature_ >> 8 : temperature_);
  }
  if (reg < kRegisterCount) {
    // The highest byte comes first: the last register is shifted by 0, the one before it by 8.
    return static_cast<uint8_t>(counter_ >> (8 * (kRegisterCount - 1 - reg)));
  }
  return 0xFF;
}

// Returns whether there is something to save. A calendar write counts even with an equal value,
// since writing the seconds restarts the second.
bool RegisterFile::Write(int reg, uint8_t value, int64_t monotonicNs) {
  if (reg < Calendar::kRegisterCount) {
    calendar_.Write(reg, value, monotonicNs);
    return true;
  }
  uint8_t* target = nullptr;
  if (reg == kControlRegister) {
    target = &control_;
  } else if (reg <= kRamLast) {
    target = &ram_[reg - kRamFirst];
  } else {
    return false;  // read-only, or no such register
  }
  const bool changed = *target != value;
  *target = value;
  return changed;
}

BatteryState RegisterFile::Battery(int64_t monotonicNs) {
  BatteryState battery;
  battery.clock = calendar_.Setting(monotonicNs);
  battery.control = control_;
  battery.ram = ram_;
  // Worked out for this moment, because counter_ is only as recent as the last Latch.
  battery.counter = counterBase_ + CounterCounts(counterBaseNs_, monotonicNs);
  return battery;
}

void RegisterFile::Restore(const BatteryState& battery, int64_t monotonicNs) {
  calendar_.Set(battery.clock, monotonicNs);
  control_ = battery.control;
  ram_ = battery.ram;
  counterBase_ = battery.counter;
  // The counter goes on from the saved value; the time in between is not added to it.
  counterBaseNs_ = monotonicNs;
}

}  // namespace sim
