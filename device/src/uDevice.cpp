/*
 * Translates between the raw register image and plain numbers. Two BCD helpers do the digit work;
 * the seconds and hours functions add the handling of flag bits that share a byte with the digits.
 * DecodeClock and EncodeClock apply these to registers 0-6, going to and from a ClockRecord, while
 * temperature and counter are only decoded, as plain big-endian binary.
 */
#include "uDevice.h"

namespace udevice {

// Fails the build if a field is added, removed or widened, or if padding appears.
static_assert(sizeof(ClockRecord) == 10, "ClockRecord is ten bytes, one per field");

namespace {

constexpr std::uint8_t SecondsFlagBit = 0x80;
constexpr std::uint8_t SecondsValueMask = 0x7F;

constexpr std::uint8_t Hours12Bit = 0x40;
constexpr std::uint8_t HoursPmBit = 0x20;
// One bit narrower than the 24-hour mask, because bit 5 means PM in this mode. In 24-hour mode the
// same bit is worth twenty hours.
constexpr std::uint8_t Hours12ValueMask = 0x1F;
constexpr std::uint8_t Hours24ValueMask = 0x3F;

constexpr std::uint8_t LowByte(unsigned value) { return static_cast<std::uint8_t>(value & 0xFFu); }

}  // namespace

// 59 gives 5 * 16 + 9 = 0x59.
std::uint8_t ToBcd(std::uint8_t value) { return LowByte((value / 10u) * 16u + value % 10u); }

std::uint8_t FromBcd(std::uint8_t bcd) { return LowByte((bcd & 0x0Fu) + (bcd >> 4) * 10u); }

void DecodeSeconds(std::uint8_t reg, std::uint8_t& seconds, bool& bit7) {
  // The flag is masked off before decoding, or it would count as 80 seconds: 0xD9 gives 59 with
  // bit7 true, not 139.
  seconds = FromBcd(reg & SecondsValueMask);
  bit7 = (reg & SecondsFlagBit) != 0;
}

std::uint8_t EncodeSeconds(std::uint8_t seconds, bool bit7) {
  const std::uint8_t bcd = ToBcd(seconds);
  // The mask in the second case keeps a large value from setting the flag: 80 encodes to 0x80 and
  // is stored as 0x00.
  return bit7 ? LowByte(bcd | SecondsFlagBit) : LowByte(bcd & SecondsValueMask);
}

void DecodeHours(std::uint8_t reg, std::uint8_t& hours, bool& hours12, bool& pm) {
  hours12 = (reg & Hours12Bit) != 0;
  // The mode bit decides how the rest is read: 0x72 is 12 PM, while 0x21 is 21 hours with pm false
  // although bit 5 is set.
  if (hours12) {
    pm = (reg & HoursPmBit) != 0;
    hours = FromBcd(reg & Hours12ValueMask);
  } else {
    pm = false;
    hours = FromBcd(reg & Hours24ValueMask);
  }
}

// The hour is not converted between modes, so 23:00 must arrive as 11 with pm set when hours12 is
// true. 11 becomes 0x71 for PM, 0x51 for AM and 0x11 in 24-hour mode.
std::uint8_t EncodeHours(std::uint8_t hours, bool hours12, bool pm) {
  const std::uint8_t bcd = ToBcd(hours);
  if (!hours12) {
    // Bits 7 and 6 cleared; there is no PM in 24-hour mode.
    return LowByte(bcd & Hours24ValueMask);
  }
  if (pm) {
    // Only bits 6 and 5 are forced; bit 7 of an out-of-range value stays.
    return LowByte(bcd | Hours12Bit | HoursPmBit);
  }
  // Bit 6 set, bits 7 and 5 cleared.
  return LowByte((bcd | Hours12Bit) & 0x5Fu);
}

std::uint16_t DecodeTemperature(const RegisterImage& image) {
  return static_cast<std::uint16_t>((unsigned{image[RegTemperatureHigh]} << 8) | image[RegTemperatureLow]);
}

std::uint32_t DecodeCounter(const RegisterImage& image) {
  // Each byte is widened to 32 unsigned bits first; as a plain int, a top byte of 0x80 or more
  // would be shifted into the sign bit.
  return (std::uint32_t{image[RegCounterB3]} << 24) | (std::uint32_t{image[RegCounterB2]} << 16) |
         (std::uint32_t{image[RegCounterB1]} << 8) | std::uint32_t{image[RegCounterB0]};
}

void DecodeClock(const RegisterImage& image, ClockRecord& record) {
  std::uint8_t hours = 0;
  bool hours12 = false;
  bool pm = false;
  DecodeHours(image[RegHours], hours, hours12, pm);

  std::uint8_t seconds = 0;
  bool secondsBit7 = false;
  DecodeSeconds(image[RegSeconds], seconds, secondsBit7);

  record.Hour = hours;
  record.Minute = FromBcd(image[RegMinutes]);
  record.Second = seconds;
  record.Day = FromBcd(image[RegDay]);
  record.WeekDay = FromBcd(image[RegWeekDay]);
  record.Month = FromBcd(image[RegMonth]);
  record.Year = FromBcd(image[RegYear]);
  record.SecondsBit7 = secondsBit7 ? 1 : 0;
  record.PM = pm ? 1 : 0;
  record.Hours12 = hours12 ? 1 : 0;
}

// A flag counts as set when it is not zero, so a record holding 2 in PM in 12-hour mode decodes
// again as 1.
void EncodeClock(RegisterImage& image, const ClockRecord& record) {
  // Seconds, minutes, hours land at 0, 1, 2: the order they go out on the bus.
  image[RegSeconds] = EncodeSeconds(record.Second, record.SecondsBit7 != 0);
  image[RegMinutes] = ToBcd(record.Minute);
  image[RegHours] = EncodeHours(record.Hour, record.Hours12 != 0, record.PM != 0);
  image[RegWeekDay] = ToBcd(record.WeekDay);
  image[RegDay] = ToBcd(record.Day);
  image[RegMonth] = ToBcd(record.Month);
  image[RegYear] = ToBcd(record.Year);
}

}  // namespace udevice
