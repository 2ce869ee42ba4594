/*
 * Checks TIniFile against real files: how keys are found, what a path that can't be read gives,
 * and which bytes a write leaves alone. WriteText puts the starting bytes on disk, a TIniFile on
 * that path reads or changes them, and the file is then read back without the class. The temporary
 * folder is made anew for each test and removed with it, so file names can repeat between tests.
 */
#include "uIniFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "TestPrinters.h"

namespace {

class IniFileTest : public ::testing::Test {
 protected:
  QString PathOf(const QString& name) const { return FFolder.filePath(name); }

  // Writes the bytes as given, without changing line ends, and replaces a file of the same name,
  // which the table loops rely on. The local QFile closes the file on return, so the text is on
  // disk before the caller opens the path.
  QString WriteText(const QString& name, const QByteArray& text) const {
    QFile file(PathOf(name));
    // EXPECT and not ASSERT, because ASSERT can only be used in a function that returns void.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    return file.fileName();
  }

  // The marker text keeps a file that can't be opened from looking like an empty one.
  static QString ReadText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("<unreadable>");
  }

  QTemporaryDir FFolder;
};

TEST_F(IniFileTest, FindsKeysWhateverTheirLetterCaseAndLineEnds) {
  // The blanks around 3bc are not part of the value, and $1E is read as hexadecimal, 30.
  TIniFile ini(WriteText(QStringLiteral("a.ini"), "[port]\r\naddress = 3bc \r\n[Read]\r\nDelay=$1E\r\n"));
  EXPECT_EQ(ini.ReadString(QStringLiteral("Port"), QStringLiteral("Address"), QStringLiteral("378")),
            QStringLiteral("3bc"));
  EXPECT_EQ(ini.ReadInteger(QStringLiteral("READ"), QStringLiteral("delay"), 20), 30);
  EXPECT_EQ(ini.ReadInteger(QStringLiteral("Read"), QStringLiteral("RetriesCount"), 15), 15);
}

TEST_F(IniFileTest, ReadsDefaultsFromAPathItCannotReadAndRefusesToWriteIt) {
  ASSERT_TRUE(QDir(FFolder.path()).mkdir(QStringLiteral("folder.ini")));
  const QString paths[] = {
      PathOf(QStringLiteral("folder.ini")),            // a folder where the file should be
      PathOf(QStringLiteral("missing/settings.ini")),  // a folder that does not exist
  };
  for (const QString& path : paths) {
    SCOPED_TRACE(path.toStdString());
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadString(QStringLiteral("Port"), QStringLiteral("Address"), QStringLiteral("378")),
              QStringLiteral("378"));
    EXPECT_THROW(ini.WriteString(QStringLiteral("Port"), QStringLiteral("Address"), QStringLiteral("3BC")),
                 EIniFileException);
  }
  // The refused writes left nothing behind: the folder is still a folder, and no file was made at
  // the second path.
  EXPECT_TRUE(QFileInfo(paths[0]).isDir());
  EXPECT_FALSE(QFileInfo::exists(paths[1]));
}

TEST_F(IniFileTest, KeepsEveryCommentOnceOverRepeatedWrites) {
  struct Case {
    const char* text;
    const char* comments[2];
  };
  const Case cases[] = {
      {"; only a comment\n; and another\n", {"; only a comment", "; and another"}},
      {"[Port]\nAddress=278\n; at the end\n# also at the end\n", {"; at the end", "# also at the end"}},
      {"; before\n[Port]\n; inside\nAddress=278\n", {"; before", "; inside"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TIniFile ini(WriteText(QStringLiteral("c.ini"), c.text));
    ini.WriteString(QStringLiteral("Port"), QStringLiteral("Address"), QStringLiteral("378"));
    const QString once = ReadText(ini.FileName());
    // Writing the same value again must change nothing. A comment stored a second time would show
    // here as a difference from the first result.
    ini.WriteString(QStringLiteral("Port"), QStringLiteral("Address"), QStringLiteral("378"));
    EXPECT_EQ(ReadText(ini.FileName()), once);
    for (const char* comment : c.comments) {
      // This counts substrings, so neither comment of a case may be contained in the other.
      EXPECT_EQ(once.count(QString::fromUtf8(comment)), 1) << once.toStdString();
    }
    EXPECT_EQ(ini.ReadString(QStringLiteral("Port"), QStringLiteral("Address"), QString()), QStringLiteral("378"));
  }
}

// Lines the file does not own stay byte for byte, wherever they are.
TEST_F(IniFileTest, KeepsEveryLineItDoesNotOwn) {
  struct Case {
    const char* name;
    QByteArray before;
    QByteArray after;  // once Port/Address is 378 and Read/Delay is 20
  };
  // The case with a NUL gives its lengths, 41 and 59 bytes, because a QByteArray made from a bare
  // literal ends at the first NUL. A new key goes right after its section's last entry, ahead of a
  // comment that leads to the next section.
  const Case cases[] = {
      {"lines without '='", "notes\n[Port]\nfree text\nAddress=278\n  [not a section\n",
       "notes\n[Port]\nfree text\nAddress=378\n  [not a section\n\n[Read]\nDelay=20\n"},
      {"content after a NUL", QByteArray("[Port]\nAddress=278\n\0binary\xff\n[Other]\nKey=1", 41),
       QByteArray("[Port]\nAddress=378\n\0binary\xff\n[Other]\nKey=1\n\n[Read]\nDelay=20\n", 59)},
      {"entries before any section", "Address=1\n[Port]\nAddress = 278 \n",
       "Address=1\n[Port]\nAddress=378\n\n[Read]\nDelay=20\n"},
      {"a new key after the section's last entry", "[Read]\nRetriesCount=5\n; about Port\n[Port]\n",
       "[Read]\nRetriesCount=5\nDelay=20\n; about Port\n[Port]\nAddress=378\n"},
      {"CR LF line ends", "[port]\r\nADDRESS=278\r\n", "[port]\r\nADDRESS=378\r\n\r\n[Read]\r\nDelay=20\r\n"},
      {"empty", "", "[Port]\nAddress=378\n\n[Read]\nDelay=20\n"},
      // Found by the fuzzer: a last line ending in a lone CR took the new key
      // onto itself.
      {"a last line ending in a lone CR", "[Port]\nAddress=278\n[Read]\nlya=5\r",
       "[Port]\nAddress=378\n[Read]\nlya=5\r\nDelay=20"},
      // Found by the fuzzer too: in a CR LF file that lone CR took a second
      // CR, which the header or value before it then kept.
      {"a header ending in a lone CR, CR LF", "[Port]\r", "[Port]\r\nAddress=378\r\n\r\n[Read]\r\nDelay=20\r\n"},
      {"a value ending in a lone CR, CR LF", "[Port]\r\nAddress=278\r",
       "[Port]\r\nAddress=378\r\n\r\n[Read]\r\nDelay=20\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TIniFile ini(WriteText(QStringLiteral("k.ini"), c.before));
    // The expected bytes depend on this order of writes: in the empty file [Port] comes first and
    // [Read] is added behind it.
    ini.WriteString(QStringLiteral("Port"), QStringLiteral("Address"), QStringLiteral("378"));
    ini.WriteInteger(QStringLiteral("Read"), QStringLiteral("Delay"), 20);
    // Read as raw bytes and not with ReadText, whose UTF-8 decoding would replace the 0xFF byte.
    QFile file(ini.FileName());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), c.after);
    EXPECT_EQ(ini.ReadString(QStringLiteral("Port"), QStringLiteral("Address"), QString()), QStringLiteral("378"));
  }
}

// A value with a control character is refused and the file stays as it was:
// a line break would have added sections and keys of its own. A backslash
// is no control character and is kept as it is.
TEST_F(IniFileTest, RefusesValuesWithControlCharacters) {
  const QByteArray before = "[Port]\nAddress=378\n";
  // Besides the codes below 0x20 these cover 0x7F and U+009B, the latter given as its UTF-8 bytes
  // C2 9B.
  const char* const refused[] = {
      "/tmp/x\n[Device]\nAddress=5", "/dev/i2c-1\r", "a\tb", "\x1b]0;title\x07", "del\x7f", "c1\xc2\x9b",
  };
  for (const char* value : refused) {
    SCOPED_TRACE(value);
    TIniFile ini(WriteText(QStringLiteral("v.ini"), before));
    // I2cBus is not in the file yet, so an accepted value would show as an added line.
    EXPECT_THROW(ini.WriteString(QStringLiteral("Port"), QStringLiteral("I2cBus"), QString::fromUtf8(value)),
                 EIniFileException);
    QFile file(ini.FileName());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
  }
  TIniFile ini(WriteText(QStringLiteral("v.ini"), before));
  // The value holds a backslash followed by the letter n, two characters, and no line break.
  ini.WriteString(QStringLiteral("Port"), QStringLiteral("I2cBus"), QStringLiteral("/dev/a\\nb"));
  EXPECT_EQ(ini.ReadString(QStringLiteral("Port"), QStringLiteral("I2cBus"), QString()), QStringLiteral("/dev/a\\nb"));
}

}  // namespace
