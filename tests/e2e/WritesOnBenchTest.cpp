// The main window's writes on the real bus library and the simulated bench.
// What went over the bus is read from the bench's trace (BusTrace.h), what
// the chip holds through the library. Some functions need a chip fault and
// run in a process of their own, as tests/e2e/CMakeLists.txt sets them up.
// Messages are recorded, not shown.
#include <cstdint>
#include <memory>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "BenchProgram.h"
#include "BusTrace.h"
#include "MainWindowProbe.h"
#include "TWHexGrid.h"
#include "uDevice.h"

using probe::BitRowText;
using probe::Bits;
using probe::Control;

namespace {

// Looks a control up in the main window of the program that FBench holds, so it must be called
// between Start() and StopAndTrace().
template <typename T>
T* Main(const char* name) {
  return Control<T>(frmMain, name);
}

Whexgrd::TWHexGrid* Grid() { return Main<Whexgrd::TWHexGrid>("grdHex"); }

// Pairs names and texts by position, so texts needs at least as many entries as names. setText
// puts a text in without asking a validator, which lets rows supply values such as an empty minute
// or 60 seconds.
void SetEdits(const QStringList& names, const QStringList& texts) {
  for (qsizetype i = 0; i < names.size(); ++i) {
    Main<QLineEdit>(names.at(i).toLatin1().constData())->setText(texts.at(i));
  }
}

// The order here is the order in which the data rows list their values: writeTime() takes
// time.at(0) as the hour.
const QStringList TimeEdits = {"edtHour", "edtMinute", "edtSecond"};
const QStringList DateEdits = {"edtDay", "edtMonth", "edtYear"};

// What the hex grid would show at an address: the image's byte.
std::uint8_t Shown(int address) {
  // Starts from a byte other than 0, so that a handler that sets nothing can't pass for the zeros
  // some checks expect.
  std::uint8_t value = 0xEE;
  Grid()->OnGetHexValue()(Grid(), address, value);
  return value;
}

// An edit in the grid's cell editor, as the grid hands it over.
void Type(int address, std::uint8_t value) { Grid()->OnSetHexValue()(Grid(), address, value); }

// Writes past the window, over the program's own connection. The window's image doesn't change
// until its next read, but the write does appear in the trace, and a test that compares the trace
// must allow for it.
bool SetChipRegister(int reg, std::uint8_t value) {
  return uwirelink::SendByte(TBenchProgram::Handle(), 0, reg, value) == uwirelink::BusSuccess;
}

// Joins the transactions into one text, so that a failed QCOMPARE shows both sequences and not
// just the first entry that differs.
QString Writes(const QStringList& messages) { return messages.join(QLatin1Char('\n')); }

}  // namespace

// Each test function gets a newly started program from init(), works its controls and compares the
// recorded messages. Checks on the window or the chip must come before StopAndTrace(), which
// closes the program; after it just the trace is left to compare.
class TestWritesOnBench : public QObject {
  Q_OBJECT

 private slots:
  // QSKIP here skips all the test functions. It comes before the check of the trace path, so a
  // machine without the decoder skips the tests even if the variable isn't set.
  void initTestCase();
  void init();
  void cleanup();

  void writeTime_data();
  void writeTime();
  void writeDate_data();
  void writeDate();
  void writeTimeClearsSecondsBit7();
  void gridEditsWaitForAWrite();
  void ramWritesWaitForASuccessfulRead();
  void writeSelectedRefusesTheCharacterColumn();
  // With WIRELINK_SIM_FAULT=nack-data=1: every single-byte write and the
  // first byte of every buffer write is refused.
  void refusedWrites_data();
  void refusedWrites();
  // With WIRELINK_SIM_FAULT=flaky=2: the second transaction is refused.
  void refusedMinutesStopTheTimeWrite();

 private:
  void Start();
  // Closes the program (and with it the connection, which completes the
  // trace) and returns the bus transactions of its run.
  QStringList StopAndTrace();

  // Holds the settings file of the running program, so it is created before FBench and removed
  // after it.
  std::unique_ptr<QTemporaryDir> FFolder;
  std::unique_ptr<probe::TMessageLog> FLog;
  // Empty once StopAndTrace() has run; the reset in cleanup() then does nothing.
  std::unique_ptr<TBenchProgram> FBench;
};

void TestWritesOnBench::initTestCase() {
  if (!bustrace::DecoderInstalled()) {
    QSKIP("sigrok-cli is not installed");
  }
  QVERIFY2(!bustrace::TracePath().isEmpty(), "run with WIRELINK_SIM_TRACE set");
}

void TestWritesOnBench::init() {
  FFolder = std::make_unique<QTemporaryDir>();
  QVERIFY(FFolder->isValid());
  FLog = std::make_unique<probe::TMessageLog>();
  Start();
}

// Runs after a failed test too. The program goes first, while the log and the folder with its
// settings file still exist.
void TestWritesOnBench::cleanup() {
  FBench.reset();
  FLog.reset();
  FFolder.reset();
}

void TestWritesOnBench::Start() {
  // Each start loads the library anew, whose bench starts a new trace at
  // its first connection; none is left from the run before.
  QFile::remove(bustrace::TracePath());
  // The settings file lies in a folder made new for each test function, so no settings carry over
  // from one function to the next.
  FBench = std::make_unique<TBenchProgram>(LibraryFolder(), FFolder->filePath(QStringLiteral("horalux_demo.ini")));
  QVERIFY(QTest::qWaitForWindowExposed(frmMain));
}

QStringList TestWritesOnBench::StopAndTrace() {
  // Must come before the trace is decoded, because closing the connection is what completes it.
  FBench.reset();
  QString error;
  const QStringList transactions = bustrace::Transactions(error);
  // A decoder error is returned as the only entry, so that a comparison with the expected
  // transactions fails and shows the error's text.
  return error.isEmpty() ? transactions : QStringList{error};
}

// In the wire column, W is followed by the register and the data in hex, R by the first register
// in hex and the number of bytes in decimal. A time goes out as seconds, minutes, hours, and the
// three registers are then read back in one transaction.
void TestWritesOnBench::writeTime_data() {
  QTest::addColumn<bool>("hours12");
  QTest::addColumn<int>("amPm");
  QTest::addColumn<QStringList>("time");  // hour, minute, second
  QTest::addColumn<QString>("day");
  QTest::addColumn<QStringList>("messages");
  QTest::addColumn<QStringList>("wire");

  // Serves both columns: no messages for a time that is accepted, no transactions for one that is
  // refused.
  const QStringList none;
  // The hours byte holds the hour in BCD, with bit 6 for 12-hour mode and bit 5 for PM: 0x40 +
  // 0x20 + 0x12 = 0x72. The next row, for AM, lacks bit 5 and gives 0x52; in 24-hour mode 23 is
  // plain 0x23.
  QTest::newRow("12 PM") << true << 1 << QStringList{"12", "00", "10"} << "01" << none
                         << QStringList{"W 00 10", "W 01 00", "W 02 72", "R 00 3"};
  QTest::newRow("12 AM") << true << 0 << QStringList{"12", "00", "10"} << "01" << none
                         << QStringList{"W 00 10", "W 01 00", "W 02 52", "R 00 3"};
  QTest::newRow("23, 24-hour") << false << 0 << QStringList{"23", "05", "10"} << "01" << none
                               << QStringList{"W 00 10", "W 01 05", "W 02 23", "R 00 3"};
  QTest::newRow("0, 12-hour") << true << 1 << QStringList{"0", "00", "10"} << "01"
                              << QStringList{"mtWarning|Please enter for hours a value between 1 and 12."} << none;
  QTest::newRow("24, 24-hour") << false << 0 << QStringList{"24", "00", "10"} << "01"
                               << QStringList{"mtWarning|Please enter for hours a value between 0 and 23."} << none;
  QTest::newRow("empty minute") << false << 0 << QStringList{"10", "", "10"} << "01"
                                << QStringList{"mtWarning|Please enter for minutes a value between 0 and 59."} << none;
  QTest::newRow("60 seconds") << false << 0 << QStringList{"10", "00", "60"} << "01"
                              << QStringList{"mtWarning|Please enter for seconds a value between 0 and 59."} << none;
  // Writing the time reads the day edit as well. An empty one ends in a conversion error instead
  // of a range warning, and before anything is sent.
  QTest::newRow("empty day edit") << false << 0 << QStringList{"10", "00", "10"} << ""
                                  << QStringList{"mtError|'' is not a valid integer value"} << none;
}

void TestWritesOnBench::writeTime() {
  QFETCH(bool, hours12);
  QFETCH(int, amPm);
  QFETCH(QStringList, time);
  QFETCH(QString, day);
  QFETCH(QStringList, messages);
  QFETCH(QStringList, wire);
  // click() toggles the box, so it is used only when the box isn't in the wanted state yet.
  if (Main<QCheckBox>("chbAmPm")->isChecked() != hours12) {
    Main<QCheckBox>("chbAmPm")->click();
  }
  QCOMPARE(Main<QComboBox>("cbAmPm")->isEnabled(), hours12);
  Main<QComboBox>("cbAmPm")->setCurrentIndex(amPm);
  SetEdits(TimeEdits, time);
  Main<QLineEdit>("edtDay")->setText(day);
  // Taken before the click, so that a refused time can be shown to leave the image as it was.
  const std::uint8_t hoursInImage = Shown(udevice::RegHours);

  Main<QPushButton>("btnWriteTime")->click();

  QCOMPARE(FLog->Messages(), messages);
  // Null means that no override cursor is left behind; this must hold after a refused input as
  // well as after a write.
  QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
  QVERIFY(Main<QPushButton>("btnWriteTime")->isEnabled());
  if (wire.isEmpty()) {
    QCOMPARE(Shown(udevice::RegHours), hoursInImage);
  } else {
    // Read back and shown; the seconds may have moved on.
    const std::uint8_t hours = static_cast<std::uint8_t>(wire.at(2).mid(5).toUInt(nullptr, 16));
    // The expected byte is cut from the third transaction: "W 02 72" from position 5 is "72", read
    // as hex 0x72.
    QCOMPARE(BitRowText(Main<Whexgrd::TDrawGrid>("grdHours")), Bits(hours));
    QCOMPARE(Shown(udevice::RegHours), hours);
    QCOMPARE(Main<QLineEdit>("edtHour")->text(), time.at(0));
    QCOMPARE(Main<QCheckBox>("chbAmPm")->isChecked(), hours12);
    QCOMPARE(Main<QComboBox>("cbAmPm")->currentIndex(), amPm);
  }
  QCOMPARE(Writes(StopAndTrace()), Writes(wire));
}

// A date goes out as weekday, day, month and year, in registers 3 to 6, and is read back in one
// transaction. The weekday is worked out from the date and counts from Monday as 1, so a Wednesday
// is 03. The year is sent as its last two digits: 2024 as 24, 2000 as 00.
void TestWritesOnBench::writeDate_data() {
  QTest::addColumn<QStringList>("date");  // day, month, year
  QTest::addColumn<QString>("message");
  QTest::addColumn<QStringList>("wire");

  // Builds the text as the log records it: the message type, a bar, then the message.
  const auto refused = [](const char* text) { return QStringLiteral("mtWarning|") + QLatin1String(text); };
  QTest::newRow("15 May 2024, a Wednesday") << QStringList{"15", "05", "2024"} << QString()
                                            << QStringList{"W 03 03", "W 04 15", "W 05 05", "W 06 24", "R 03 4"};
  QTest::newRow("29 Feb 2024, a Thursday") << QStringList{"29", "02", "2024"} << QString()
                                           << QStringList{"W 03 04", "W 04 29", "W 05 02", "W 06 24", "R 03 4"};
  QTest::newRow("29 Feb 2000, a Tuesday") << QStringList{"29", "02", "2000"} << QString()
                                          << QStringList{"W 03 02", "W 04 29", "W 05 02", "W 06 00", "R 03 4"};
  // The upper limit in the message follows the month and the year: 28 for February 2023, 30 for
  // April, 31 for January.
  QTest::newRow("29 Feb 2023") << QStringList{"29", "02", "2023"}
                               << refused("Please enter for day a value between 1 and 28.") << QStringList();
  QTest::newRow("31 Apr 2024") << QStringList{"31", "04", "2024"}
                               << refused("Please enter for day a value between 1 and 30.") << QStringList();
  QTest::newRow("day 0") << QStringList{"00", "01", "2024"} << refused("Please enter for day a value between 1 and 31.")
                         << QStringList();
  QTest::newRow("1999") << QStringList{"01", "01", "1999"}
                        << refused("Please enter for year a value between 2000 and 2099.") << QStringList();
  QTest::newRow("2100") << QStringList{"01", "01", "2100"}
                        << refused("Please enter for year a value between 2000 and 2099.") << QStringList();
  QTest::newRow("month 0") << QStringList{"01", "00", "2024"}
                           << refused("Please enter for month a value between 1 and 12.") << QStringList();
  QTest::newRow("month 13") << QStringList{"01", "13", "2024"}
                            << refused("Please enter for month a value between 1 and 12.") << QStringList();
  // The year is checked first, then the month, then the day.
  QTest::newRow("all wrong") << QStringList{"", "", ""}
                             << refused("Please enter for year a value between 2000 and 2099.") << QStringList();
}

void TestWritesOnBench::writeDate() {
  QFETCH(QStringList, date);
  QFETCH(QString, message);
  QFETCH(QStringList, wire);
  SetEdits(DateEdits, date);

  Main<QPushButton>("btnWriteDate")->click();

  QCOMPARE(FLog->Messages(), message.isEmpty() ? QStringList() : QStringList{message});
  if (!wire.isEmpty()) {
    QCOMPARE(
        Main<QLineEdit>("edtDay")->text() + Main<QLineEdit>("edtMonth")->text() + Main<QLineEdit>("edtYear")->text(),
        date.join(QString()));
    // "W 03 03" from position 5 is "03". Reading it as decimal is enough, because a weekday is a
    // single digit.
    const auto weekDay = static_cast<std::uint8_t>(wire.at(0).mid(5).toUInt());
    QCOMPARE(BitRowText(Main<Whexgrd::TDrawGrid>("grdWeekDay")), Bits(weekDay));
  }
  QCOMPARE(Writes(StopAndTrace()), Writes(wire));
}

void TestWritesOnBench::writeTimeClearsSecondsBit7() {
  // 0xD9 is bit 7 on top of BCD 59 (0x80 + 0x59). The next check makes sure that the chip really
  // holds the bit, since otherwise the test would pass without anything having been cleared.
  QVERIFY(SetChipRegister(udevice::RegSeconds, 0xD9));
  QCOMPARE(static_cast<std::uint8_t>(TBenchProgram::ChipRegisters(udevice::RegSeconds, 1).at(0)) & 0x80, 0x80);
  SetEdits(TimeEdits, {"10", "20", "30"});

  Main<QPushButton>("btnWriteTime")->click();

  QCOMPARE(FLog->Messages(), QStringList());
  QCOMPARE(static_cast<std::uint8_t>(TBenchProgram::ChipRegisters(udevice::RegSeconds, 1).at(0)) & 0x80, 0);
  // Compares just the first character, bit 7, because the seconds may have moved on from 30 by the
  // time they are read back.
  QCOMPARE(BitRowText(Main<Whexgrd::TDrawGrid>("grdSeconds")).at(0), QLatin1Char('0'));
}

void TestWritesOnBench::gridEditsWaitForAWrite() {
  QByteArray ram(udevice::RamLast - udevice::RamFirst + 1, '\0');
  for (int i = 0; i < ram.size(); ++i) {
    // Multiplying by 7 gives each of the 56 bytes a different value even after the cut to eight
    // bits (C0, C7, CE, D5 and so on), so a byte that lands at the wrong address is noticed.
    ram[i] = static_cast<char>(0xC0 ^ (i * 7));
  }
  // The RAM buttons stay disabled until a read has succeeded, so this has to come before the
  // edits.
  Main<QPushButton>("btnRefreshAll")->click();
  const QByteArray before = TBenchProgram::ChipRegisters(0, udevice::RamLast + 1);
  QCOMPARE(before.size(), udevice::RamLast + 1);

  // A clock register keeps its byte, the RAM takes the edit; the chip has neither.
  Type(5, 0x42);
  QCOMPARE(Shown(5), static_cast<std::uint8_t>(before.at(5)));
  for (int i = 0; i < ram.size(); ++i) {
    Type(udevice::RamFirst + i, static_cast<std::uint8_t>(ram.at(i)));
  }
  QCOMPARE(Shown(8), static_cast<std::uint8_t>(ram.at(0)));
  // The edits so far have changed the image alone: the chip's RAM still equals what was read
  // before them.
  QCOMPARE(TBenchProgram::ChipRegisters(udevice::RamFirst, ram.size()), before.mid(udevice::RamFirst));

  Main<QPushButton>("btnWriteNVRAM")->click();

  QCOMPARE(FLog->Messages(), QStringList());
  QCOMPARE(TBenchProgram::ChipRegisters(udevice::RamFirst, ram.size()), ram);
  QCOMPARE(static_cast<std::uint8_t>(TBenchProgram::ChipRegisters(5, 1).at(0)),
           static_cast<std::uint8_t>(before.at(5)));

  // Write Selected sends the current byte only.
  Type(9, 0x5A);
  Type(10, 0xA5);
  // Write Selected takes its address from the grid's current cell, not from the last edit, which
  // was at 10.
  Grid()->SetAdr(9);
  Main<QPushButton>("btnWriteSelected")->click();

  QCOMPARE(FLog->Messages(), QStringList());
  // Address 9 holds the new byte, while address 10 still holds ram[2], 0xCE, and not the 0xA5
  // typed into the grid.
  QCOMPARE(TBenchProgram::ChipRegisters(9, 2), QByteArray::fromHex("5A") + ram.mid(2, 1));
  // The read-back replaced the unsent edit.
  QCOMPARE(Shown(10), static_cast<std::uint8_t>(ram.at(2)));

  // On the wire: the RAM in groups of four bytes, each write read back.
  const QStringList wire = StopAndTrace();
  QStringList nvram;
  // Fourteen writes, from "W 08 C0 C7 CE D5" up to the one at 0x3C. toUpper is needed because
  // arg() and toHex() give lower-case digits.
  for (int i = 0; i < ram.size(); i += 4) {
    nvram << QStringLiteral("W %1 %2")
                 .arg(udevice::RamFirst + i, 2, 16, QLatin1Char('0'))
                 .arg(QString::fromLatin1(ram.mid(i, 4).toHex(' ')))
                 .toUpper();
  }
  // The test's own ChipRegisters() calls are bus reads too and stand here in call order: R 00 64,
  // the first R 08 56, the second one after the RAM writes, R 05 1 and R 09 2. The others come
  // from the window. Adding or moving such a call above changes this list.
  const QStringList expected = QStringList{"R 00 70", "R 00 64", "R 08 56"} + nvram +
                               QStringList{"R 08 56", "R 08 56", "R 05 1", "W 09 5A", "R 08 56", "R 09 2"};
  QCOMPARE(Writes(wire), Writes(expected));
}

void TestWritesOnBench::ramWritesWaitForASuccessfulRead() {
  auto* writeNvram = Main<QPushButton>("btnWriteNVRAM");
  auto* writeSelected = Main<QPushButton>("btnWriteSelected");
  // The address is changed in the settings dialog's control without opening the dialog; the next
  // Refresh All already uses it.
  auto* address = Control<QComboBox>(frmSettings, "cbAddress");
  // Before any read.
  QVERIFY(!writeNvram->isEnabled());
  QVERIFY(!writeSelected->isEnabled());
  // A byte other than 0 tells the chip's content from the zeros that the failed read leaves in the
  // image. Sending that image would overwrite it.
  QVERIFY(SetChipRegister(udevice::RamFirst, 0xA5));

  Main<QPushButton>("btnRefreshAll")->click();
  QVERIFY(writeNvram->isEnabled());
  QVERIFY(writeSelected->isEnabled());
  QCOMPARE(Shown(udevice::RamFirst), 0xA5);

  // Nobody answers at sub-address 5: the read fails and leaves zeros.
  address->setCurrentText(QStringLiteral("5"));
  Main<QPushButton>("btnRefreshAll")->click();
  QCOMPARE(FLog->Messages(), QStringList{QStringLiteral("mtWarning|Read failed. Is device connected?")});
  QVERIFY(!writeNvram->isEnabled());
  QVERIFY(!writeSelected->isEnabled());
  // Refresh All must stay available, since a successful read is the one way shown here to get the
  // write buttons back.
  QVERIFY(Main<QPushButton>("btnRefreshAll")->isEnabled());
  QCOMPARE(Shown(udevice::RamFirst), 0);

  // The chip can be reached again and a RAM byte is selected, so what holds the two writes back is
  // that their buttons are disabled: click() does nothing on a disabled button.
  address->setCurrentText(QStringLiteral("0"));
  Grid()->SetAdr(udevice::RamFirst);
  writeNvram->click();
  writeSelected->click();
  QCOMPARE(static_cast<std::uint8_t>(TBenchProgram::ChipRegisters(udevice::RamFirst, 1).at(0)), 0xA5);

  Main<QPushButton>("btnRefreshAll")->click();
  QVERIFY(writeNvram->isEnabled());
  QVERIFY(writeSelected->isEnabled());
  // The one write at 08 that may appear is the test's own, from SetChipRegister(). Zeros sent from
  // the image by either button would show as a "W 08" with other data.
  for (const QString& transaction : StopAndTrace()) {
    QVERIFY2(!transaction.startsWith(QLatin1String("W 08")) || transaction == QLatin1String("W 08 A5"),
             qPrintable(transaction));
  }
}

void TestWritesOnBench::writeSelectedRefusesTheCharacterColumn() {
  Main<QPushButton>("btnRefreshAll")->click();
  frmMain->grab();  // lays the grid out
  Grid()->SetRow(Grid()->RowCount() - 1);
  Grid()->SetCol(Grid()->ColCount() - 1);
  // Confirms that the last column of the last row gives 64, one past the last RAM byte, which is
  // the case the test is about.
  QCOMPARE(Grid()->Adr(), udevice::RamLast + 1);

  Main<QPushButton>("btnWriteSelected")->click();

  QCOMPARE(FLog->Messages(), QStringList{QStringLiteral("mtWarning|Select a byte in the grid first.")});
  QVERIFY(Main<QPushButton>("btnWriteSelected")->isEnabled());
  QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
  QCOMPARE(StopAndTrace(), QStringList{QStringLiteral("R 00 70")});
}

// An exclamation mark follows the byte that was refused. Each row ends at its first data byte: the
// date stops at register 3, the RAM at the first byte of its first group.
void TestWritesOnBench::refusedWrites_data() {
  QTest::addColumn<QString>("button");
  QTest::addColumn<QString>("message");
  QTest::addColumn<QStringList>("wire");  // after the Refresh All

  QTest::newRow("Write Selected at 63") << "btnWriteSelected"
                                        << "mtError|Error writing at address 0x3F." << QStringList{"W 3F 00!"};
  QTest::newRow("Write date") << "btnWriteDate"
                              << "mtError|Error writing at address: 0x03." << QStringList{"W 03 03!"};
  QTest::newRow("Write NVRAM") << "btnWriteNVRAM"
                               << "mtError|Write NVRAM failed." << QStringList{"W 08 00!"};
}

void TestWritesOnBench::refusedWrites() {
  // Fails at once in a process without this fault, where the writes would succeed.
  QVERIFY2(qgetenv("WIRELINK_SIM_FAULT") == "nack-data=1", "run with WIRELINK_SIM_FAULT=nack-data=1");
  QFETCH(QString, button);
  QFETCH(QString, message);
  QFETCH(QStringList, wire);
  // The fault refuses data bytes of writes, so this read still succeeds and enables the RAM
  // buttons.
  Main<QPushButton>("btnRefreshAll")->click();
  QCOMPARE(FLog->Messages(), QStringList());
  // Zeros in the whole image fix the data byte that the RAM rows expect, "W 3F 00!" and "W 08
  // 00!". The selection and the date are also set for all rows, though each button uses only its
  // own part.
  for (int reg = udevice::RamFirst; reg <= udevice::RamLast; ++reg) {
    Type(reg, 0x00);
  }
  Grid()->SetAdr(udevice::RamLast);
  SetEdits(DateEdits, {"15", "05", "2024"});

  Main<QPushButton>(button.toLatin1().constData())->click();

  QCOMPARE(FLog->Messages(), QStringList{message});
  // Beneath it, the library's cause: the refused data byte.
  QVERIFY2(FLog->Details().value(0).contains(QLatin1String("did not acknowledge the data byte")),
           qPrintable(FLog->Details().value(0)));
  QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
  // Nothing after the refused byte, no read-back.
  QCOMPARE(Writes(StopAndTrace()), Writes(QStringList{"R 00 70"} + wire));
}

// The fault counts transactions, so there is no Refresh All first: its read would be the first
// one, and the seconds would be refused instead of the minutes. The refused transaction is traced
// as "W!", without register or data.
void TestWritesOnBench::refusedMinutesStopTheTimeWrite() {
  QVERIFY2(qgetenv("WIRELINK_SIM_FAULT") == "flaky=2", "run with WIRELINK_SIM_FAULT=flaky=2");
  SetEdits(TimeEdits, {"10", "20", "30"});

  Main<QPushButton>("btnWriteTime")->click();

  QCOMPARE(FLog->Messages(), QStringList{QStringLiteral("mtError|Error writing at address: 0x01.")});
  QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
  // The seconds are written, the minutes refused, the hours not sent, nothing read back.
  QCOMPARE(Writes(StopAndTrace()), Writes(QStringList{"W 00 30", "W!"}));
}

QTEST_MAIN(TestWritesOnBench)
#include "WritesOnBenchTest.moc"
