// The front ends' one reader of digits: what is a number, in which base, and
// that a huge one reads as too large instead of wrapping around.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "NumberText.h"

namespace {

constexpr unsigned long kNone = 0xDEAD;  // what a refused text leaves behind
constexpr unsigned long kLargest = std::numeric_limits<unsigned long>::max();

TEST(NumberText, HexadecimalAndDecimal) {
  const struct {
    const char* text;
    unsigned long hex;     // ParseHex, or kNone when refused
    unsigned long number;  // ParseNumber, or kNone when refused
  } cases[] = {
      {"378", 0x378, 378},
      {"0x378", 0x378, 0x378},
      {"0XE010", 0xE010, 0xE010},
      {"e010", 0xE010, kNone},
      {"0x00ff", 0xFF, 0xFF},
      {"0", 0, 0},
      {"0x", kNone, kNone},
      {"", kNone, kNone},
      {"x378", kNone, kNone},
      {"-1", kNone, kNone},
      {"+1", kNone, kNone},
      {" 1", kNone, kNone},
      {"1 ", kNone, kNone},
      {"0x1g", kNone, kNone},
      {"99999999999999999999999999", kLargest, kLargest},  // never wraps to a small value
      {"0x1000000000000000000000000", kLargest, kLargest},
  };
  for (const auto& c : cases) {
    unsigned long hex = kNone;
    unsigned long number = kNone;
    EXPECT_EQ(chipops::ParseHex(c.text, hex), c.hex != kNone) << c.text;
    EXPECT_EQ(hex, c.hex) << c.text;
    EXPECT_EQ(chipops::ParseNumber(c.text, number), c.number != kNone) << c.text;
    EXPECT_EQ(number, c.number) << c.text;
  }
}

TEST(NumberText, DigitsOfTheirBaseOnly) {
  unsigned long value = kNone;
  EXPECT_FALSE(chipops::ParseDigits("12a", 10, value));
  EXPECT_TRUE(chipops::ParseDigits("12a", 16, value));
  EXPECT_EQ(value, 0x12Au);
  EXPECT_TRUE(chipops::HasHexPrefix("0x"));
  EXPECT_FALSE(chipops::HasHexPrefix("0"));
}

}  // namespace
