// A session on the simulated bench as a user has it, by mouse and keyboard:
// read the chip, set its time and date, put bytes into its RAM, write them;
// then start the program again on the same bench (its state file kept) and
// find everything there. Each run of the program is a process of its own,
// this test's executable run with one of the two session functions.
#include <memory>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTime>
#include <QtTest>

#include "BenchProgram.h"
#include "MainWindowProbe.h"
#include "TWHexGrid.h"

using probe::Control;

namespace {

// Set by the driver for the two sessions: the bench's state file.
constexpr char SessionVariable[] = "HORALUX_WALK_SESSION";

template <typename T>
T* Main(const char* name) {
  return Control<T>(frmMain, name);
}

void Click(const char* button) { QTest::mouseClick(Main<QPushButton>(button), Qt::LeftButton); }

// Replaces an edit's text by typing.
void TypeInto(const char* edit, const QString& text) {
  auto* control = Main<QLineEdit>(edit);
  QTest::mouseDClick(control, Qt::LeftButton);
  control->selectAll();
  QTest::keyClicks(control, text);
}

// Clicks a byte's cell in the hex grid and types it.
void TypeByte(int address, const QString& hex) {
  auto* grid = Main<Whexgrd::TWHexGrid>("grdHex");
  const Whexgrd::TCell cell = grid->AdrToCell(address);
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->CellRect(cell.Col, cell.Row).center());
  QLineEdit* editor = grid->InplaceEditor();
  QVERIFY(editor && editor->isVisible());
  editor->selectAll();
  QTest::keyClicks(editor, hex);
}

QString Text(const char* edit) { return Main<QLineEdit>(edit)->text(); }

QString Ram(int first, int count) {
  QString bytes;
  for (int address = first; address < first + count; ++address) {
    std::uint8_t value = 0;
    auto* grid = Main<Whexgrd::TWHexGrid>("grdHex");
    grid->OnGetHexValue()(grid, address, value);
    bytes += QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0')).toUpper();
  }
  return bytes;
}

}  // namespace

class TestWalkThrough : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void setClockAndRamThenFindThemAfterARestart();
  // The two sessions, run by the test above.
  void setSession();
  void checkSession();

 private:
  std::unique_ptr<QTemporaryDir> FFolder;
  std::unique_ptr<probe::TMessageLog> FLog;
  std::unique_ptr<TBenchProgram> FBench;
};

void TestWalkThrough::init() {
  FFolder = std::make_unique<QTemporaryDir>();
  QVERIFY(FFolder->isValid());
  FLog = std::make_unique<probe::TMessageLog>();
}

void TestWalkThrough::cleanup() {
  FBench.reset();
  FLog.reset();
  FFolder.reset();
}

void TestWalkThrough::setClockAndRamThenFindThemAfterARestart() {
  const QString state = FFolder->filePath(QStringLiteral("bench.state"));
  for (const char* session : {"setSession", "checkSession"}) {
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("WIRELINK_SIM_STATE"), state);
    environment.insert(QLatin1String(SessionVariable), QStringLiteral("1"));
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QCoreApplication::applicationFilePath(), {QLatin1String(session)});
    QVERIFY(program.waitForFinished(60000));
    QVERIFY2(program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0, program.readAll().constData());
    // The chip's clock runs on between the two runs.
    QTest::qWait(1500);
  }
}

void TestWalkThrough::setSession() {
  if (qEnvironmentVariableIsEmpty(SessionVariable)) {
    QSKIP("a session of setClockAndRamThenFindThemAfterARestart");
  }
  FBench = std::make_unique<TBenchProgram>(LibraryFolder(), FFolder->filePath(QStringLiteral("horalux_demo.ini")));
  QVERIFY(QTest::qWaitForWindowExposed(frmMain));

  Click("btnRefreshAll");
  QTest::mouseClick(Main<QCheckBox>("chbAmPm"), Qt::LeftButton);
  QVERIFY(Main<QCheckBox>("chbAmPm")->isChecked());
  auto* amPm = Main<QComboBox>("cbAmPm");
  amPm->setFocus();
  QTest::keyClick(amPm, Qt::Key_End);  // "PM"
  TypeInto("edtHour", QStringLiteral("12"));
  TypeInto("edtMinute", QStringLiteral("34"));
  TypeInto("edtSecond", QStringLiteral("56"));
  Click("btnWriteTime");
  TypeInto("edtDay", QStringLiteral("15"));
  TypeInto("edtMonth", QStringLiteral("05"));
  TypeInto("edtYear", QStringLiteral("2024"));
  Click("btnWriteDate");
  const QStringList bytes = {"DE", "AD", "BE", "EF"};
  for (int i = 0; i < bytes.size(); ++i) {
    TypeByte(8 + i, bytes.at(i));
  }
  QCOMPARE(Ram(8, 4), QStringLiteral("DEADBEEF"));
  Click("btnWriteNVRAM");

  QCOMPARE(FLog->Messages(), QStringList());
  QCOMPARE(Ram(8, 4), QStringLiteral("DEADBEEF"));  // as read back
  QCOMPARE(Text("edtDay") + Text("edtMonth") + Text("edtYear"), QStringLiteral("15052024"));
}

void TestWalkThrough::checkSession() {
  if (qEnvironmentVariableIsEmpty(SessionVariable)) {
    QSKIP("a session of setClockAndRamThenFindThemAfterARestart");
  }
  FBench = std::make_unique<TBenchProgram>(LibraryFolder(), FFolder->filePath(QStringLiteral("horalux_demo.ini")));
  QVERIFY(QTest::qWaitForWindowExposed(frmMain));

  Click("btnRefreshAll");

  QCOMPARE(FLog->Messages(), QStringList());
  QCOMPARE(Ram(8, 4), QStringLiteral("DEADBEEF"));
  QCOMPARE(Text("edtDay") + Text("edtMonth") + Text("edtYear"), QStringLiteral("15052024"));
  QVERIFY(Main<QCheckBox>("chbAmPm")->isChecked());
  QCOMPARE(Main<QComboBox>("cbAmPm")->currentText(), QStringLiteral("PM"));
  QCOMPARE(Text("edtHour"), QStringLiteral("12"));
  // Moved on from 12:34:56 by the time the two sessions took.
  const QTime shown(12, Text("edtMinute").toInt(), Text("edtSecond").toInt());
  const int elapsed = QTime(12, 34, 56).secsTo(shown);
  QVERIFY2(elapsed >= 1 && elapsed < 60, qPrintable(shown.toString()));
}

QTEST_MAIN(TestWalkThrough)
#include "WalkThroughTest.moc"
