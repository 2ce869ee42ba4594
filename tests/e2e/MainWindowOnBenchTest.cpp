// The main window on the real bus library and the simulated bench: what a
// Refresh All shows, registers set over the bus, the library missing at
// start-up, and automatic refresh. Messages are recorded, not shown.
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "BenchProgram.h"
#include "MainWindowProbe.h"
#include "TWHexGrid.h"
#include "uDevice.h"

using probe::BitRowText;
using probe::Bits;
using probe::Control;

namespace {

using RegisterWrites = std::vector<std::pair<int, int>>;

// OperationControlsNotInState() reports names in this order and QCOMPARE compares lists in order,
// so btnWriteNVRAM must stay ahead of btnWriteSelected here as it does in RamWrites.
const char* const OperationButtons[] = {"btnRefreshAll", "btnWriteNVRAM", "btnWriteSelected", "btnReadTime",
                                        "btnWriteTime",  "btnReadDate",   "btnWriteDate"};

// The two writes that send the image's RAM bytes: enabled only once a read
// has filled them.
const QStringList RamWrites = {QStringLiteral("btnWriteNVRAM"), QStringLiteral("btnWriteSelected")};

// Looks in frmMain, so call it, and the helpers built on it, only after Start() has brought the
// windows up.
template <typename T>
T* Main(const char* name) {
  return Control<T>(frmMain, name);
}

QString Text(const char* edit) { return Main<QLineEdit>(edit)->text(); }

QString RowBits(const char* row) { return BitRowText(Main<Whexgrd::TDrawGrid>(row)); }

// The operation controls (the seven buttons and the hex grid) that are not
// in the given enabled state, by name.
QStringList OperationControlsNotInState(bool enabled) {
  // An empty result means that all eight controls are in the wanted state. Returning names rather
  // than a bool lets a failed comparison say which control was wrong.
  QStringList names;
  for (const char* name : OperationButtons) {
    if (Main<QPushButton>(name)->isEnabled() != enabled) {
      names << QLatin1String(name);
    }
  }
  if (Main<Whexgrd::TWHexGrid>("grdHex")->isEnabled() != enabled) {
    names << QStringLiteral("grdHex");
  }
  return names;
}

}  // namespace

// Lets the test table carry the type in a column. The macro specializes a Qt template, so it has
// to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(RegisterWrites)

class TestMainWindowOnBench : public QObject {
  Q_OBJECT

 private slots:
  // Runs before each test and each data row. It leaves the windows to Start(), since the tests
  // differ in the program folder they load the library from.
  void init();
  void cleanup();

  void refreshAllShowsTheBench();
  void registersSetOverTheBus_data();
  void registersSetOverTheBus();
  void libraryMissingAtStartIsToldAtTheFirstOperationOnly();
  void autoRefreshHoldsTheControlsUntilCleared();
  void autoRefreshStopsAfterASilentAbort();

 private:
  QString IniFile() const { return FFolder->filePath(QStringLiteral("horalux_demo.ini")); }
  void Start(const QString& programFolder);

  // Declared in the order they are built, so that even without cleanup() the windows would be
  // destroyed before the log and the folder.
  std::unique_ptr<QTemporaryDir> FFolder;
  std::unique_ptr<probe::TMessageLog> FLog;
  std::unique_ptr<TBenchProgram> FBench;
};

void TestMainWindowOnBench::init() {
  FFolder = std::make_unique<QTemporaryDir>();
  QVERIFY(FFolder->isValid());
  FLog = std::make_unique<probe::TMessageLog>();
}

void TestMainWindowOnBench::cleanup() {
  // The windows go first, while the log can still record a message and the folder of their
  // settings file still exists.
  FBench.reset();
  FLog.reset();
  FFolder.reset();
}

void TestMainWindowOnBench::Start(const QString& programFolder) {
  // The log already exists by now, so a message given during start-up is recorded too.
  FBench = std::make_unique<TBenchProgram>(programFolder, IniFile());
  QVERIFY(QTest::qWaitForWindowExposed(frmMain));
}

void TestMainWindowOnBench::refreshAllShowsTheBench() {
  Start(LibraryFolder());
  const QDateTime before = QDateTime::currentDateTime();

  Main<QPushButton>("btnRefreshAll")->click();

  const QDateTime after = QDateTime::currentDateTime();
  QCOMPARE(FLog->Messages(), QStringList());
  // A fresh chip keeps the host's local time in 24-hour mode.
  const QDate date(Text("edtYear").toInt(), Text("edtMonth").toInt(), Text("edtDay").toInt());
  const QTime time(Text("edtHour").toInt(), Text("edtMinute").toInt(), Text("edtSecond").toInt());
  const QDateTime shown(date, time);
  // The edits hold whole seconds while the host's times have milliseconds: a click at 12:00:05.900
  // may show 12:00:05, which is earlier than before. Two seconds of slack on either side absorb
  // that.
  QVERIFY2(shown >= before.addSecs(-2) && shown <= after.addSecs(2), qPrintable(shown.toString(Qt::ISODate)));
  QVERIFY(!Main<QCheckBox>("chbAmPm")->isChecked());
  QVERIFY(!Main<QComboBox>("cbAmPm")->isEnabled());
  QCOMPARE(Main<QComboBox>("cbAmPm")->currentIndex(), 0);

  // The rows show the registers the edits were decoded from.
  using udevice::ToBcd;
  // Turns a decimal value into the row text of its BCD register: 59 becomes 0x59, shown as
  // 01011001. It fits the hours as well because in 24-hour mode no flag bit is set beside the
  // digits.
  const auto bcd = [](int value) { return Bits(ToBcd(static_cast<std::uint8_t>(value))); };
  QCOMPARE(RowBits("grdSeconds"), bcd(time.second()));
  QCOMPARE(RowBits("grdMinutes"), bcd(time.minute()));
  QCOMPARE(RowBits("grdHours"), bcd(time.hour()));
  // QDate counts Monday as 1 to Sunday as 7, and the chip's weekday register is expected to hold
  // the same number.
  QCOMPARE(RowBits("grdWeekDay"), bcd(date.dayOfWeek()));
  QCOMPARE(RowBits("grdDays"), bcd(date.day()));
  QCOMPARE(RowBits("grdMonths"), bcd(date.month()));
  // The register holds the years since 2000, so 2031 would be 0x31.
  QCOMPARE(RowBits("grdYears"), bcd(date.year() - 2000));
  QCOMPARE(RowBits("grdControl"), QStringLiteral("00000000"));

  // About 25 degrees, with two decimals; the counter in plain decimal.
  QVERIFY(QRegularExpression(QStringLiteral("^\\d+\\.\\d\\d$")).match(Text("edtTemperature")).hasMatch());
  const double temperature = Text("edtTemperature").toDouble();
  QVERIFY2(temperature >= 24.75 && temperature <= 25.25, qPrintable(Text("edtTemperature")));
  for (const char* counter : {"edtAccMicro", "edtAccSec", "edtAccMilli", "edtAccMicroRest"}) {
    QVERIFY2(QRegularExpression(QStringLiteral("^(0|[1-9]\\d*)$")).match(Text(counter)).hasMatch(), counter);
  }
  // The RAM writes are included here, because the read has filled their bytes.
  QCOMPARE(OperationControlsNotInState(true), QStringList());
  QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
}

void TestMainWindowOnBench::registersSetOverTheBus_data() {
  QTest::addColumn<RegisterWrites>("writes");  // register, value; the seconds last, as they restart the second
  QTest::addColumn<QStringList>("edits");      // hour, second, year
  QTest::addColumn<bool>("hours12");
  QTest::addColumn<int>("amPm");
  QTest::addColumn<QStringList>("rows");  // seconds, hours, years

  // Values a plain BCD reading would get wrong. In 0x72 bit 6 selects 12-hour mode, bit 5 goes
  // with list index 1, and the remaining 0x12 is hour 12. The seconds drop the top bit of 0xD9,
  // leaving 0x59. Year 0xFF decodes as 15 * 10 + 15 = 165, hence 2165. The rows still show the
  // undecoded bits.
  QTest::newRow("0xD9 seconds, 0x72 hours, year 0xFF")
      << RegisterWrites{{2, 0x72}, {6, 0xFF}, {0, 0xD9}} << QStringList{"12", "59", "2165"} << true << 1
      << QStringList{"11011001", "01110010", "11111111"};
  // With bit 6 clear, bit 5 counts as twenty hours instead: 0x23 is hour 23, and the AM/PM list is
  // off at index 0.
  QTest::newRow("0x23 hours, year 0x04") << RegisterWrites{{2, 0x23}, {6, 0x04}, {0, 0x10}}
                                         << QStringList{"23", "10", "2004"} << false << 0
                                         << QStringList{"00010000", "00100011", "00000100"};
}

void TestMainWindowOnBench::registersSetOverTheBus() {
  QFETCH(RegisterWrites, writes);
  QFETCH(QStringList, edits);
  QFETCH(bool, hours12);
  QFETCH(int, amPm);
  QFETCH(QStringList, rows);
  Start(LibraryFolder());
  const BusHandle handle = TBenchProgram::Handle();
  QVERIFY(handle);
  for (const auto& [reg, value] : writes) {
    QCOMPARE(uwirelink::SendByte(handle, 0, reg, static_cast<std::uint32_t>(value)), uwirelink::BusSuccess);
  }

  // Must follow the writes at once: the seconds are compared exactly, so a delay of a second would
  // let the clock move on from 59 or 10.
  Main<QPushButton>("btnRefreshAll")->click();

  QCOMPARE(FLog->Messages(), QStringList());
  QCOMPARE((QStringList{Text("edtHour"), Text("edtSecond"), Text("edtYear")}), edits);
  QCOMPARE(Main<QCheckBox>("chbAmPm")->isChecked(), hours12);
  QCOMPARE(Main<QComboBox>("cbAmPm")->isEnabled(), hours12);
  QCOMPARE(Main<QComboBox>("cbAmPm")->currentIndex(), amPm);
  QCOMPARE((QStringList{RowBits("grdSeconds"), RowBits("grdHours"), RowBits("grdYears")}), rows);
}

void TestMainWindowOnBench::libraryMissingAtStartIsToldAtTheFirstOperationOnly() {
  // An empty folder is enough to hide the library, because TBenchProgram also turns the system
  // search off.
  QTemporaryDir programFolder;
  QVERIFY(programFolder.isValid());
  Start(programFolder.path());
  QVERIFY(!uwirelink::LibraryLoaded());
  QCOMPARE(FLog->Messages(), QStringList());

  Main<QPushButton>("btnRefreshAll")->click();
  QCOMPARE(FLog->Messages(), QStringList{QStringLiteral("mtError|The required library \"%1\" could not be loaded!")
                                             .arg(QLatin1String(uwirelink::LibraryFileName))});
  QCOMPARE(Text("edtTemperature"), QStringLiteral("0.00"));
  // Nothing read: the RAM writes stay off.
  QCOMPARE(OperationControlsNotInState(true), RamWrites);

  // Put beside the program, the library serves the next operation.
  QVERIFY(QFile::copy(LibraryFile(), QDir(programFolder.path()).filePath(QLatin1String(uwirelink::LibraryFileName))));
  // Drops the first operation's error, so that the empty list below speaks for the second one
  // alone.
  FLog->Clear();
  Main<QPushButton>("btnRefreshAll")->click();
  QCOMPARE(FLog->Messages(), QStringList());
  QVERIFY(uwirelink::LibraryLoaded());
  QVERIFY(Text("edtTemperature").startsWith(QLatin1String("2")));
}

void TestMainWindowOnBench::autoRefreshHoldsTheControlsUntilCleared() {
  Start(LibraryFolder());
  auto* autoRefresh = Main<QCheckBox>("chbAutoRefresh");
  auto* timer = Main<QTimer>("tmrRefresh");
  const QList<QWidget*> interval = {Main<QSpinBox>("edtAutoRefresh"), Main<QLabel>("lblAutoEvery"),
                                    Main<QLabel>("lblAutoSeconds")};
  // Set up before the click, so that no tick goes uncounted.
  QSignalSpy ticks(timer, &QTimer::timeout);

  autoRefresh->click();
  QVERIFY(timer->isActive());
  QCOMPARE(timer->interval(), 1000);
  QCOMPARE(OperationControlsNotInState(false), QStringList());
  for (QWidget* control : interval) {
    QVERIFY(!control->isEnabled());
  }

  QTRY_VERIFY_WITH_TIMEOUT(ticks.count() >= 3, 10000);
  // Checked again after several refreshes, since the end of a refresh must not give the controls
  // back while the box is ticked.
  QCOMPARE(OperationControlsNotInState(false), QStringList());
  QVERIFY(timer->isActive());                                      // re-armed after each refresh
  QVERIFY(Text("edtTemperature").startsWith(QLatin1String("2")));  // the ticks did read

  autoRefresh->click();
  QVERIFY(!timer->isActive());
  // The ticks have read the chip, so clearing the box turns the RAM writes on as well.
  QCOMPARE(OperationControlsNotInState(true), QStringList());
  for (QWidget* control : interval) {
    QVERIFY(control->isEnabled());
  }
  QCOMPARE(FLog->Messages(), QStringList());
  QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
}

void TestMainWindowOnBench::autoRefreshStopsAfterASilentAbort() {
  Start(LibraryFolder());
  // No port: the connection can't be opened, and nothing is said.
  Control<QComboBox>(frmSettings, "cbPorts")->setCurrentIndex(-1);
  auto* autoRefresh = Main<QCheckBox>("chbAutoRefresh");
  auto* timer = Main<QTimer>("tmrRefresh");
  QSignalSpy ticks(timer, &QTimer::timeout);

  autoRefresh->click();
  QTRY_COMPARE_WITH_TIMEOUT(ticks.count(), 1, 5000);

  // The aborted refresh did not re-arm the timer, so the failure is not repeated every second. The
  // box stays ticked and the controls stay held until the user clears it.
  QVERIFY(!timer->isActive());
  QVERIFY(autoRefresh->isChecked());
  QCOMPARE(OperationControlsNotInState(false), QStringList());
  QCOMPARE(FLog->Messages(), QStringList());
  QCOMPARE(QGuiApplication::overrideCursor(), nullptr);

  autoRefresh->click();
  // Clearing the box frees the controls even after an abort, except the RAM writes, as no read has
  // filled their bytes.
  QCOMPARE(OperationControlsNotInState(true), RamWrites);
}

QTEST_MAIN(TestMainWindowOnBench)
#include "MainWindowOnBenchTest.moc"
