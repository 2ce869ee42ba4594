// uDevice: register map of the Horalux clock chip and the conversions between
// its register bytes and time, date, temperature and counter values.
//
// Every function is pure and total: it accepts every byte value, keeps no
// state and checks nothing. Out-of-range input passes through the formulas
// unchanged (bytes keep their low 8 bits); range checks of user input belong
// to the caller, and a misbehaving chip's bytes decode to whatever they give.
#ifndef UDEVICE_H
#define UDEVICE_H

#include <array>
#include <cstdint>

#include "HoraluxHardware.h"

namespace udevice {

// Register map. A range is given by its first and last register and holds
// last - first + 1 bytes.
inline constexpr int RegisterCount = HORALUX_REGISTER_COUNT;  // size of the image; bytes of a full read from 0

inline constexpr int RegSeconds = HORALUX_REG_SECONDS;  // first register of the time block (0..2)
inline constexpr int RegMinutes = HORALUX_REG_MINUTES;
inline constexpr int RegHours = HORALUX_REG_HOURS;      // last register of the time block
inline constexpr int RegWeekDay = HORALUX_REG_WEEKDAY;  // first register of the date block (3..6)
inline constexpr int RegDay = HORALUX_REG_DAY;
inline constexpr int RegMonth = HORALUX_REG_MONTH;
inline constexpr int RegYear = HORALUX_REG_YEAR;          // last register of the date block
inline constexpr int LastClockReg = HORALUX_REG_CONTROL;  // control register; last of the clock block (0..7)

inline constexpr int RamFirst = HORALUX_RAM_FIRST;  // battery-backed RAM, 8..63
inline constexpr int RamLast = HORALUX_RAM_LAST;    // also the last address the hex grid shows

inline constexpr int RegTemperatureHigh = HORALUX_REG_TEMPERATURE_HIGH;  // temperature word, big-endian
inline constexpr int RegTemperatureLow = HORALUX_REG_TEMPERATURE_LOW;

inline constexpr int RegCounterB3 = HORALUX_REG_COUNTER_FIRST;      // accumulative counter bits 31..24
inline constexpr int RegCounterB2 = HORALUX_REG_COUNTER_FIRST + 1;  // bits 23..16
inline constexpr int RegCounterB1 = HORALUX_REG_COUNTER_FIRST + 2;  // bits 15..8
inline constexpr int RegCounterB0 = HORALUX_REG_COUNTER_LAST;       // bits 7..0

inline constexpr int DisplayAllStart = 0;  // first address shown when the whole memory is displayed

// Byte-for-byte mirror of registers 0..69: element n is register n.
using RegisterImage = std::array<std::uint8_t, RegisterCount>;

// The decoded time and date. Flags are 0 or 1.
struct ClockRecord {
  std::uint8_t Hour;         // 1..12 in 12-hour mode, 0..23 in 24-hour mode
  std::uint8_t Minute;       // 0..59
  std::uint8_t Second;       // 0..59
  std::uint8_t Day;          // day of the month, 1..31
  std::uint8_t WeekDay;      // 1 = Monday .. 7 = Sunday as written by the program
  std::uint8_t Month;        // 1..12
  std::uint8_t Year;         // 0..99, calendar year = Year + 2000
  std::uint8_t SecondsBit7;  // bit 7 of the seconds register, carried, not interpreted
  std::uint8_t PM;           // PM in 12-hour mode; 0 after decoding a 24-hour register
  std::uint8_t Hours12;      // the hours register is in 12-hour mode
};

// ((value div 10) * 16 + value mod 10), low 8 bits: packed BCD for 0..99;
// larger values wrap (100 -> 0xA0, 160 -> 0x00, 255 -> 0x95).
std::uint8_t ToBcd(std::uint8_t value);

// low nibble + high nibble * 10, nibbles above 9 taken at face value
// (0x1A -> 20, 0xFF -> 165).
std::uint8_t FromBcd(std::uint8_t bcd);

// Seconds register: bits 6..0 BCD seconds, bit 7 a chip flag carried as is.
void DecodeSeconds(std::uint8_t reg, std::uint8_t& seconds, bool& bit7);
std::uint8_t EncodeSeconds(std::uint8_t seconds, bool bit7);

// Hours register: bit 6 set selects 12-hour mode, with bit 5 = PM and bits
// 4..0 BCD hours; bit 6 clear is 24-hour mode with bits 5..0 BCD hours.
// Encoding in 24-hour mode ignores pm.
void DecodeHours(std::uint8_t reg, std::uint8_t& hours, bool& hours12, bool& pm);
std::uint8_t EncodeHours(std::uint8_t hours, bool hours12, bool pm);

// Registers 64 (high), 65 (low) as an unsigned word.
std::uint16_t DecodeTemperature(const RegisterImage& image);

// Registers 66..69 as an unsigned big-endian 32-bit number.
std::uint32_t DecodeCounter(const RegisterImage& image);

// Reads registers 0..6 only and writes every field of record.
void DecodeClock(const RegisterImage& image, ClockRecord& record);

// Writes registers 0..6 only; the control register, RAM, temperature and
// counter bytes keep their values.
void EncodeClock(RegisterImage& image, const ClockRecord& record);

}  // namespace udevice

#endif  // UDEVICE_H
