// The chip's 70 registers:
//   0..6    the clock (Calendar.h)
//   7       control register, read and written as a plain byte
//   8..63   RAM, 56 bytes
//   64, 65  temperature in hundredths of a degree, big-endian: 25.00 (0x09C4)
//           at power-up, drifting by up to 0.25 in a ten-minute sine
//   66..69  the accumulative counter, 32-bit big-endian: one count per 6 ns
//           of the chip's running time (on its crystal), wrapping from
//           0xFFFFFFFF to 0 about every 25.8 s; it starts at 0 on a fresh
//           chip and is kept by the battery, so it goes on from where it
//           stood (the time the chip spends without a bench does not count)
// 64..69 are read-only; writes to them are ignored.
//
// Reads see the clock, temperature and counter as they stood at the last
// Latch, which the chip makes at every START, so a multi-byte read never
// tears across a tick. Writes go to the live registers.
//
// The register map here (count, RAM range and size, read-only registers) is
// the bench's own copy of the hardware header's, kept on purpose: the bench
// is the oracle the library is tested against, so it never includes the
// tools' facts, and a wrong number there cannot hide behind the same number
// here.
#pragma once

#include <array>
#include <cstdint>

#include "sim/Calendar.h"

namespace sim {

inline constexpr int kRegisterCount = 70;
inline constexpr int kControlRegister = 7;
inline constexpr int kRamFirst = 8;
inline constexpr int kRamLast = 63;
inline constexpr int kRamSize = kRamLast - kRamFirst + 1;
inline constexpr int kTemperatureHigh = 64;
inline constexpr int kTemperatureLow = 65;
inline constexpr int kCounterFirst = 66;  // bits 31..24; 69 holds bits 7..0
inline constexpr int kFirstReadOnly = 64;

inline constexpr uint16_t kRoomTemperature = 2500;     // 25.00 degrees
inline constexpr int kTemperatureDriftAmplitude = 25;  // 0.25 degrees
inline constexpr int64_t kTemperatureDriftPeriodSeconds = 600;
inline constexpr int64_t kCounterTickNs = 6;

// The counter counts of 6 ns between two moments, modulo 2^32.
uint32_t CounterCounts(int64_t fromNs, int64_t toNs);

// What the battery keeps while the bench is off.
struct BatteryState {
  ClockSetting clock;
  uint8_t control = 0;
  std::array<uint8_t, kRamSize> ram{};
  uint32_t counter = 0;
};

class RegisterFile {
 public:
  // powerOnNs: the monotonic time the chip came up; the counter (from 0) and
  // the temperature drift run from it. The clock starts at 2000-01-01
  // 00:00:00.
  explicit RegisterFile(int64_t powerOnNs);

  void Latch(int64_t monotonicNs);

  // Registers beyond 69 read 0xFF.
  uint8_t Read(int reg) const;

  // True when the write changed what the battery keeps (any clock write does:
  // it sets the time).
  bool Write(int reg, uint8_t value, int64_t monotonicNs);

  BatteryState Battery(int64_t monotonicNs);
  void Restore(const BatteryState& battery, int64_t monotonicNs);

  Calendar& calendar() { return calendar_; }

 private:
  int64_t powerOnNs_;
  Calendar calendar_;
  uint32_t counterBase_ = 0;  // the counter at counterBaseNs_
  int64_t counterBaseNs_;
  uint8_t control_ = 0;
  std::array<uint8_t, kRamSize> ram_{};
  uint16_t temperature_ = kRoomTemperature;
  uint32_t counter_ = 0;
};

}  // namespace sim
