// Refresh All against a bench where nothing can answer, set by the test's
// environment: no chip (WIRELINK_SIM_FAULT=absent), or a chip that holds SDA
// low for good (stuck-sda), which the library reports as a failure rather
// than as zeros read. Every attempt fails on the real library, and its cause
// shows beneath the warning.
#include <memory>

#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QtTest>

#include "BenchProgram.h"
#include "MainWindowProbe.h"
#include "TWHexGrid.h"

using probe::Control;

class TestAbsentChip : public QObject {
  Q_OBJECT

 private slots:
  void refreshAllRetriesThenWarnsWhileBusy();
};

void TestAbsentChip::refreshAllRetriesThenWarnsWhileBusy() {
  const QByteArray fault = qgetenv("WIRELINK_SIM_FAULT");
  QVERIFY2(fault == "absent" || fault == "stuck-sda", "run with WIRELINK_SIM_FAULT=absent or stuck-sda");
  QTemporaryDir folder;
  probe::TMessageLog log;
  TBenchProgram bench(LibraryFolder(), folder.filePath(QStringLiteral("horalux_demo.ini")));
  Control<QSlider>(frmSettings, "trkRetryCount")->setValue(1);
  Control<QSlider>(frmSettings, "trkDelay")->setValue(10);
  auto* refreshAll = Control<QPushButton>(frmMain, "btnRefreshAll");
  auto* grid = Control<Whexgrd::TWHexGrid>(frmMain, "grdHex");
  bool idleWhileWarning = true;
  bool hourglassWhileWarning = false;
  log.WhileShown = [&] {
    idleWhileWarning = refreshAll->isEnabled() || grid->isEnabled();
    hourglassWhileWarning =
        QGuiApplication::overrideCursor() && QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor;
  };

  refreshAll->click();

  // Two attempts, each followed by the read delay.
  QCOMPARE(bench.Pauses, (QList<int>{10, 10}));
  QCOMPARE(log.Messages(), QStringList{QStringLiteral("mtWarning|Read failed. Is device connected?")});
  const QString cause = log.Details().value(0);
  QVERIFY2(cause.contains(fault == "absent" ? QLatin1String("nobody acknowledged") : QLatin1String("SDA")),
           qPrintable(cause));
  QVERIFY(!idleWhileWarning);
  QVERIFY(hourglassWhileWarning);
  QVERIFY(refreshAll->isEnabled());
  QVERIFY(grid->isEnabled());
  QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
  for (const char* edit : {"edtHour", "edtMinute", "edtSecond"}) {
    QCOMPARE(Control<QLineEdit>(frmMain, edit)->text(), QStringLiteral("00"));
  }
  QCOMPARE(Control<QLineEdit>(frmMain, "edtTemperature")->text(), QStringLiteral("0.00"));
}

QTEST_MAIN(TestAbsentChip)
#include "AbsentChipTest.moc"
