// The program under a flaky chip: Refresh All over and over from the
// auto-refresh timer while the settings dialog opens and closes, both with OK
// (which closes the connection) and with Cancel. The program must keep going
// and must only read: no write may reach the chip, whose battery (RAM,
// control register, hour mode, clock) must come out of the run as it went
// in. Run it in the sanitizer build too, where the leak check covers the
// whole run.
//
// HORALUX_REFRESHES sets the number of refreshes (default 200).
#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <memory>

#include <cstdlib>
#include <string>

#include "BenchProgram.h"
#include "MainWindowProbe.h"
#include "sim/StateFile.h"

using probe::Control;

class TestProgramSoak : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void refreshesWhileTheSettingsOpenAndCloseWriteNothing();
};

void TestProgramSoak::initTestCase() {
  QVERIFY2(!qEnvironmentVariable("WIRELINK_SIM_STATE").isEmpty(), "run with WIRELINK_SIM_STATE set");
  QVERIFY2(qEnvironmentVariable("WIRELINK_SIM_FAULT").startsWith(QLatin1String("flaky=")),
           "run with WIRELINK_SIM_FAULT=flaky=K");
}

void TestProgramSoak::refreshesWhileTheSettingsOpenAndCloseWriteNothing() {
  const int refreshes =
      qEnvironmentVariableIsSet("HORALUX_REFRESHES") ? qEnvironmentVariableIntValue("HORALUX_REFRESHES") : 200;
  QTemporaryDir folder;
  QVERIFY(folder.isValid());
  probe::TMessageLog log;
  // A battery with every RAM byte and the control register set.
  const std::string statePath = qEnvironmentVariable("WIRELINK_SIM_STATE").toStdString();
  sim::StoredState before;
  before.clockOffsetNs = -7200LL * 1000000000LL;
  before.control = 0x93;
  for (size_t i = 0; i < before.ram.size(); ++i) before.ram[i] = static_cast<uint8_t>(0xA5 ^ (i * 3));
  std::string error;
  QVERIFY2(sim::SaveStateFile(statePath, before, error), error.c_str());
  auto bench = std::make_unique<TBenchProgram>(LibraryFolder(), folder.filePath(QStringLiteral("horalux_demo.ini")));
  QVERIFY(QTest::qWaitForWindowExposed(frmMain));

  auto* autoRefresh = Control<QCheckBox>(frmMain, "chbAutoRefresh");
  auto* timer = Control<QTimer>(frmMain, "tmrRefresh");
  auto* settings = frmMain->findChild<QAction*>(QStringLiteral("Settings1"));
  QVERIFY(settings != nullptr);
  QSignalSpy ticks(timer, &QTimer::timeout);
  autoRefresh->click();
  timer->setInterval(1);  // a tick as soon as the last refresh is done

  int dialogs = 0;
  while (ticks.count() < refreshes) {
    // The dialog runs its own event loop, in which the timer goes on ticking.
    const bool confirm = dialogs % 2 == 0;
    QTimer::singleShot(20, frmSettings, [confirm] { confirm ? frmSettings->accept() : frmSettings->reject(); });
    settings->trigger();
    QVERIFY(!frmSettings->isVisible());
    ++dialogs;
    QVERIFY2(timer->isActive(), qPrintable(log.Messages().join(QLatin1Char('\n'))));
    QTest::qWait(10);
  }
  autoRefresh->click();
  QVERIFY(!timer->isActive());
  bench.reset();  // closes the connection: the bench saves its battery

  sim::StoredState after;
  QCOMPARE(sim::LoadStateFile(statePath, after, error), sim::LoadResult::kLoaded);
  QVERIFY(after.ram == before.ram);
  QCOMPARE(after.control, before.control);
  QCOMPARE(after.hours12, before.hours12);
  QCOMPARE(after.secondsFlag, before.secondsFlag);
  QCOMPARE(after.weekdayShift, before.weekdayShift);
  // The offset is worked out anew from two clock readings at each save.
  QVERIFY2(std::llabs(after.clockOffsetNs - before.clockOffsetNs) < 1000000000LL,
           qPrintable(QString::number(after.clockOffsetNs)));
  qInfo("%d refreshes with %d settings dialogs in between", int(ticks.count()), dialogs);
}

QTEST_MAIN(TestProgramSoak)
#include "ProgramSoakTest.moc"
