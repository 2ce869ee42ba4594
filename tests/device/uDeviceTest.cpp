#include "uDevice.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>

namespace udevice {

// Equality and printing for failure messages; ClockRecord itself stays a
// plain aggregate.
bool operator==(const ClockRecord& a, const ClockRecord& b) {
  return a.Hour == b.Hour && a.Minute == b.Minute && a.Second == b.Second && a.Day == b.Day && a.WeekDay == b.WeekDay &&
         a.Month == b.Month && a.Year == b.Year && a.SecondsBit7 == b.SecondsBit7 && a.PM == b.PM &&
         a.Hours12 == b.Hours12;
}

void PrintTo(const ClockRecord& r, std::ostream* os) {
  *os << "{Hour " << +r.Hour << ", Minute " << +r.Minute << ", Second " << +r.Second << ", Day " << +r.Day
      << ", WeekDay " << +r.WeekDay << ", Month " << +r.Month << ", Year " << +r.Year << ", SecondsBit7 "
      << +r.SecondsBit7 << ", PM " << +r.PM << ", Hours12 " << +r.Hours12 << "}";
}

namespace {

// A record no case decodes to, so an unwritten field shows.
constexpr ClockRecord Stale{0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};

// A pattern in which neighbouring bytes differ and no byte is 0.
RegisterImage PatternImage() {
  RegisterImage image{};
  for (int i = 0; i < RegisterCount; ++i) {
    image[i] = static_cast<std::uint8_t>(0xA5 ^ (i * 37 + 1));
  }
  return image;
}

TEST(Bcd, ConvertsByTheFormulaForEveryValue) {
  struct Case {
    std::uint8_t value;
    std::uint8_t bcd;
  };
  const Case toBcd[] = {
      {0, 0x00},  {7, 0x07},   {9, 0x09},   {10, 0x10},  {59, 0x59},
      {99, 0x99}, {100, 0xA0}, {159, 0xF9}, {160, 0x00}, {255, 0x95},
  };
  for (const Case& c : toBcd) {
    SCOPED_TRACE(+c.value);
    EXPECT_EQ(ToBcd(c.value), c.bcd);
  }

  const Case fromBcd[] = {
      {0, 0x00}, {9, 0x09}, {10, 0x10}, {59, 0x59}, {99, 0x99}, {20, 0x1A}, {100, 0xA0}, {165, 0xFF},
  };
  for (const Case& c : fromBcd) {
    SCOPED_TRACE(+c.bcd);
    EXPECT_EQ(FromBcd(c.bcd), c.value);
  }
}

TEST(Bcd, RoundTripsEveryTwoDigitValue) {
  for (unsigned v = 0; v <= 99; ++v) {
    const auto value = static_cast<std::uint8_t>(v);
    ASSERT_EQ(FromBcd(ToBcd(value)), value) << v;
  }
}

TEST(Seconds, DecodesAndEncodesEdgeCases) {
  struct Case {
    std::uint8_t reg;
    std::uint8_t seconds;
    bool bit7;
  };
  const Case decode[] = {
      {0x00, 0, false}, {0x59, 59, false}, {0xD9, 59, true},
      {0x80, 0, true},  {0xFF, 85, true},  // 0x7F: nibbles at face value
  };
  for (const Case& c : decode) {
    SCOPED_TRACE(+c.reg);
    std::uint8_t seconds = 0xEE;
    bool bit7 = !c.bit7;
    DecodeSeconds(c.reg, seconds, bit7);
    EXPECT_EQ(seconds, c.seconds);
    EXPECT_EQ(bit7, c.bit7);
  }

  const Case encode[] = {
      {0xD9, 59, true}, {0x59, 59, false}, {0x80, 0, true},
      {0x00, 0, false}, {0xF9, 159, true}, {0x79, 159, false},  // ToBcd(159) = 0xF9: bit 7 follows the flag
  };
  for (const Case& c : encode) {
    SCOPED_TRACE(+c.seconds);
    SCOPED_TRACE(c.bit7);
    EXPECT_EQ(EncodeSeconds(c.seconds, c.bit7), c.reg);
  }
}

TEST(Seconds, ByteReadAndWrittenBackKeepsBit7) {
  for (unsigned r = 0; r <= 0xFF; ++r) {
    if ((r & 0x0F) > 9) {
      continue;  // not BCD in the low digit: does not survive ToBcd(FromBcd())
    }
    const auto reg = static_cast<std::uint8_t>(r);
    std::uint8_t seconds = 0;
    bool bit7 = false;
    DecodeSeconds(reg, seconds, bit7);
    ASSERT_EQ(EncodeSeconds(seconds, bit7), reg) << r;
  }
}

TEST(Hours, DecodesBothModes) {
  struct Case {
    std::uint8_t reg;
    std::uint8_t hours;
    bool hours12;
    bool pm;
  };
  const Case cases[] = {
      {0x72, 12, true, true},   {0x52, 12, true, false}, {0x61, 1, true, true},    {0x23, 23, false, false},
      {0x12, 12, false, false}, {0x00, 0, false, false}, {0xA3, 23, false, false},  // bit 7 ignored in 24-hour mode
      {0x3F, 45, false, false},  // bit 5 is a tens bit in 24-hour mode
      {0xFF, 25, true, true},    // 12-hour: only bits 4..0 are the hour
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(+c.reg);
    std::uint8_t hours = 0xEE;
    bool hours12 = !c.hours12;
    bool pm = !c.pm;
    DecodeHours(c.reg, hours, hours12, pm);
    EXPECT_EQ(hours, c.hours);
    EXPECT_EQ(hours12, c.hours12);
    EXPECT_EQ(pm, c.pm);
  }
}

TEST(Hours, EncodesBothModes) {
  struct Case {
    std::uint8_t hours;
    bool hours12;
    bool pm;
    std::uint8_t reg;
  };
  const Case cases[] = {
      {12, true, true, 0x72},   {12, true, false, 0x52},
      {1, true, true, 0x61},    {23, false, true, 0x23},  // PM ignored in 24-hour mode
      {23, false, false, 0x23}, {0, false, false, 0x00},
      {80, true, true, 0xE0},    // 0x80 | 0x60: bit 7 of the value stays
      {80, true, false, 0x40},   // bits 7 and 5 cleared
      {39, true, false, 0x59},   // 0x39 | 0x40, bit 5 cleared
      {80, false, true, 0x00},   // bit 7 cleared
      {45, false, false, 0x05},  // bit 6 cleared: 24-hour mode stays 24-hour
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(+c.hours);
    SCOPED_TRACE(c.hours12);
    SCOPED_TRACE(c.pm);
    EXPECT_EQ(EncodeHours(c.hours, c.hours12, c.pm), c.reg);
  }
}

TEST(TemperatureAndCounter, ReadBigEndianUnsigned) {
  struct Case {
    std::uint8_t bytes[6];  // registers 64..69
    std::uint16_t temperature;
    std::uint32_t counter;
  };
  const Case cases[] = {
      {{0x09, 0xC4, 0x01, 0x02, 0x03, 0x04}, 2500, 16909060u},
      {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 65535, 4294967295u},
      {{0x80, 0x00, 0x80, 0x00, 0x00, 0x00}, 32768, 2147483648u},
      {{0x00, 0x01, 0x00, 0x00, 0x00, 0x01}, 1, 1u},
      {{0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, 0, 0u},
  };
  for (const Case& c : cases) {
    RegisterImage image = PatternImage();  // other registers must not matter
    for (int i = 0; i < 6; ++i) {
      image[RegTemperatureHigh + i] = c.bytes[i];
    }
    SCOPED_TRACE(c.counter);
    EXPECT_EQ(DecodeTemperature(image), c.temperature);
    EXPECT_EQ(DecodeCounter(image), c.counter);
  }
}

TEST(Clock, DecodesRegisters0To6) {
  struct Case {
    std::uint8_t bytes[7];  // registers 0..6
    ClockRecord record;     // Hour, Minute, Second, Day, WeekDay, Month, Year, Bit7, PM, 12h
  };
  const Case cases[] = {
      {{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {{0xD9, 0x58, 0x72, 0x07, 0x31, 0x12, 0x99}, {12, 58, 59, 31, 7, 12, 99, 1, 1, 1}},
      {{0x05, 0x30, 0x52, 0x01, 0x29, 0x02, 0x24}, {12, 30, 5, 29, 1, 2, 24, 0, 0, 1}},
      {{0x59, 0x07, 0x23, 0x03, 0x01, 0x01, 0x00}, {23, 7, 59, 1, 3, 1, 0, 0, 0, 0}},
      {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, {25, 165, 85, 165, 165, 165, 165, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    for (std::uint8_t rest : {std::uint8_t{0x00}, std::uint8_t{0xFF}}) {
      RegisterImage image{};
      image.fill(rest);  // registers 7..69 must not matter
      for (int i = 0; i <= RegYear; ++i) {
        image[i] = c.bytes[i];
      }
      ClockRecord record = Stale;
      DecodeClock(image, record);
      EXPECT_EQ(record, c.record) << "registers 7..69 = " << +rest;
    }
  }
}

TEST(Clock, EncodesRegisters0To6AndNothingElse) {
  struct Case {
    ClockRecord record;     // Hour, Minute, Second, Day, WeekDay, Month, Year, Bit7, PM, 12h
    std::uint8_t bytes[7];  // registers 0..6
  };
  const Case cases[] = {
      {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
      {{12, 58, 59, 31, 7, 12, 99, 1, 1, 1}, {0xD9, 0x58, 0x72, 0x07, 0x31, 0x12, 0x99}},
      {{23, 7, 59, 1, 3, 1, 0, 0, 1, 0}, {0x59, 0x07, 0x23, 0x03, 0x01, 0x01, 0x00}},
      {{1, 0, 0, 15, 0, 6, 50, 0, 1, 1}, {0x00, 0x00, 0x61, 0x00, 0x15, 0x06, 0x50}},
  };
  const RegisterImage pattern = PatternImage();
  for (const Case& c : cases) {
    RegisterImage image = pattern;
    EncodeClock(image, c.record);
    for (int i = 0; i < RegisterCount; ++i) {
      const std::uint8_t expected = i <= RegYear ? c.bytes[i] : pattern[i];
      EXPECT_EQ(+image[i], +expected) << "register " << i;
    }
  }
}

// Every day of 2024 (a leap year starting on a Monday) with a spread of times,
// each in 24-hour and 12-hour form and with both values of the seconds flag.
TEST(Clock, RoundTripsEveryDayOf2024) {
  const int daysInMonth[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int dayOfYear = 0;
  int checked = 0;
  RegisterImage image = PatternImage();
  for (int month = 1; month <= 12; ++month) {
    for (int day = 1; day <= daysInMonth[month - 1]; ++day, ++dayOfYear) {
      for (int hour24 = 0; hour24 < 24; ++hour24) {
        // Over the year every minute and second value comes up.
        const int minute = (hour24 * 7 + dayOfYear) % 60;
        const int second = (hour24 * 11 + dayOfYear * 3) % 60;
        const int hour12 = hour24 % 12 == 0 ? 12 : hour24 % 12;
        const int pm = hour24 >= 12 ? 1 : 0;
        for (int twelve = 0; twelve <= 1; ++twelve) {
          for (int bit7 = 0; bit7 <= 1; ++bit7) {
            ClockRecord record{};
            record.Hour = static_cast<std::uint8_t>(twelve ? hour12 : hour24);
            record.Minute = static_cast<std::uint8_t>(minute);
            record.Second = static_cast<std::uint8_t>(second);
            record.Day = static_cast<std::uint8_t>(day);
            record.WeekDay = static_cast<std::uint8_t>(dayOfYear % 7 + 1);
            record.Month = static_cast<std::uint8_t>(month);
            record.Year = 24;
            record.SecondsBit7 = static_cast<std::uint8_t>(bit7);
            record.PM = static_cast<std::uint8_t>(twelve ? pm : 0);
            record.Hours12 = static_cast<std::uint8_t>(twelve);

            EncodeClock(image, record);
            ClockRecord decoded{};
            DecodeClock(image, decoded);
            ASSERT_EQ(decoded, record);
            ++checked;
          }
        }
      }
    }
  }
  EXPECT_EQ(dayOfYear, 366);
  EXPECT_EQ(checked, 366 * 24 * 2 * 2);
}

}  // namespace
}  // namespace udevice
