/*
 * Checks the conversion of text to 32-bit integers and the change of a file name's extension, with
 * tables of inputs and expected results. TryStrToInt answers bad text with an empty optional,
 * while StrToInt throws a ConversionError for it. The table loops open a trace scope, so a failed
 * row is reported with its own text.
 */
#include "uConvert.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "TestPrinters.h"
#include "uAbort.h"

namespace {

TEST(TryStrToInt, ReadsDecimalAndMarkedHexadecimal) {
  struct Case {
    const char16_t* text;
    std::int32_t value;
  };
  // A sign stands before the hexadecimal mark, so -$10 is -16. The lowest value is written as a
  // subtraction because 2147483648 does not fit a 32-bit int.
  const Case cases[] = {
      {u"0", 0},
      {u"20", 20},
      {u"-5", -5},
      {u"+7", 7},
      {u"0x1E", 30},
      {u"0X1e", 30},
      {u"$1E", 30},
      {u"$3bc", 0x3BC},
      {u"-$10", -16},
      {u"007", 7},
      {u"2147483647", 2147483647},
      {u"-2147483648", -2147483647 - 1},
      {u"$7FFFFFFF", 2147483647},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
    EXPECT_EQ(TryStrToInt(QString::fromUtf16(c.text)), std::optional<std::int32_t>(c.value));
  }
}

TEST(TryStrToInt, GivesNothingForHostileText) {
  // $80000000 is refused rather than wrapped to a negative number, and 1E without a mark is not
  // taken as hexadecimal.
  const char16_t* cases[] = {
      u"",
      u"-",
      u"+",
      u"$",
      u"0x",
      u"abc",
      u"1E",
      u"12abc",
      u" 12",
      u"12 ",
      u"1 2",
      u"--5",
      u"+-5",
      u"$-5",
      u"0x-5",
      u"0b101",
      u"x1E",
      u"1.5",
      u"1e3",
      u"2147483648",
      u"-2147483649",
      u"$80000000",
      u"0xFFFFFFFF",
      u"99999999999999999999999",
      u"\u0661\u0662",  // Arabic-Indic digits are not digits here
  };
  for (const char16_t* text : cases) {
    SCOPED_TRACE(QString::fromUtf16(text).toStdString());
    EXPECT_EQ(TryStrToInt(QString::fromUtf16(text)), std::nullopt);
  }
}

TEST(StrToInt, RaisesAConversionErrorThatNamesTheText) {
  EXPECT_EQ(StrToInt(QStringLiteral("$278")), 0x278);
  try {
    StrToInt(QStringLiteral("$37G"));
    // Without this line the test would pass when nothing is thrown.
    FAIL() << "no ConversionError";
  } catch (const ConversionError& error) {
    EXPECT_STREQ(error.what(), "'$37G' is not a valid integer value");
  }
}

TEST(ChangeFileExt, ReplacesOrAppendsTheExtensionOfTheFileName) {
  struct Case {
    const char* path;
    const char* result;
  };
  // Only a dot after the last slash starts an extension: the one in horalux-1.0 stays.
  const Case cases[] = {
      {"/opt/horalux/horalux_demo", "/opt/horalux/horalux_demo.ini"},
      {"/opt/horalux-1.0/horalux_demo", "/opt/horalux-1.0/horalux_demo.ini"},
      {"/opt/horalux/horalux_demo.exe", "/opt/horalux/horalux_demo.ini"},
      {"/opt/horalux/horalux.demo.bin", "/opt/horalux/horalux.demo.ini"},
      {"horalux_demo", "horalux_demo.ini"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(ChangeFileExt(QString::fromUtf8(c.path), QStringLiteral(".ini")), QString::fromUtf8(c.result));
  }
}

}  // namespace
