// The Clock drift window on the simulated bench with its crystal 10000 ppm
// fast (WIRELINK_SIM_PPM): driven from the keyboard, it fills its chart and
// finds the set error, as horalux clock --drift does at the same time, while
// the main window's auto-refresh goes on reading the same bus.
//
// HORALUX_DRIFT_SCREENSHOT=FILE also saves the window as it ends the run.
#include <cmath>
#include <cstdlib>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QChartView>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScatterSeries>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "BenchProgram.h"
#include "MainWindowProbe.h"
#include "uDriftForm.h"

namespace {

constexpr double kSetPpm = 10000;
constexpr double kMarginPpm = 300;  // thirty ticks: one standard error is near 80 ppm
constexpr int kRunMs = 30000;

}  // namespace

class TestDriftWindowOnBench : public QObject {
  Q_OBJECT

 private slots:
  void measuresTheSetCrystalBesideAutoRefresh();
};

void TestDriftWindowOnBench::measuresTheSetCrystalBesideAutoRefresh() {
  QTemporaryDir folder;
  QVERIFY(folder.isValid());
  probe::TMessageLog log;
  TBenchProgram bench(LibraryFolder(), folder.filePath(QStringLiteral("horalux_demo.ini")));
  QVERIFY(QTest::qWaitForWindowExposed(frmMain));

  // The menu entry beside File and Help opens the window.
  auto* entry = frmMain->findChild<QAction*>(QStringLiteral("Drift1"));
  QVERIFY(entry != nullptr);
  QCOMPARE(entry->text(), QStringLiteral("Clock &drift"));
  QVERIFY(frmMain->menuBar()->actions().contains(entry));
  entry->trigger();
  auto* drift = frmMain->findChild<TfrmDrift*>(QStringLiteral("frmDrift"));
  QVERIFY(drift != nullptr);
  QVERIFY(QTest::qWaitForWindowExposed(drift));
  QCOMPARE(drift->windowTitle(), QStringLiteral("Clock drift"));
  auto* start = drift->findChild<QPushButton*>(QStringLiteral("btnStart"));
  auto* stop = drift->findChild<QPushButton*>(QStringLiteral("btnStop"));
  auto* figure = drift->findChild<QLabel*>(QStringLiteral("lblDrift"));
  auto* chart = drift->findChild<QChartView*>(QStringLiteral("chvDrift"));
  QVERIFY(start && stop && figure && chart);

  // What a screen reader announces.
  for (QWidget* control : {static_cast<QWidget*>(start), static_cast<QWidget*>(stop), static_cast<QWidget*>(figure),
                           static_cast<QWidget*>(chart)}) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
    QVERIFY(accessible != nullptr);
    QVERIFY2(!accessible->text(QAccessible::Name).isEmpty(), qPrintable(control->objectName()));
  }

  // The main window keeps refreshing every second meanwhile.
  auto* autoRefresh = frmMain->findChild<QCheckBox*>(QStringLiteral("chbAutoRefresh"));
  QSignalSpy refreshed(frmMain->findChild<QTimer*>(QStringLiteral("tmrRefresh")), &QTimer::timeout);
  autoRefresh->click();

  // horalux measures the same crystal on a bench of its own, side by side.
  QProcess cli;
  cli.start(QStringLiteral(HORALUX_PROGRAM),
            {QStringLiteral("clock"), QStringLiteral("--drift"), QStringLiteral("30s"), QStringLiteral("--json")});

  // Start from the keyboard: the focused button takes Space.
  QApplication::setActiveWindow(drift);
  QVERIFY(QTest::qWaitForWindowActive(drift));
  start->setFocus();
  QTest::keyClick(start, Qt::Key_Space);
  QVERIFY2(drift->Running(), qPrintable(log.Messages().join(QLatin1Char('\n')) + QString::number(start->isEnabled())));
  QVERIFY(!start->isEnabled());
  QVERIFY(stop->isEnabled());
  QTest::qWait(kRunMs);
  // A loaded machine preempts some reads, and a tick whose bracket grew too
  // wide is left out: wait a while longer for the ticks the check wants.
  QTRY_VERIFY_WITH_TIMEOUT(drift->Result().ticks >= 25, 30000);

  if (const char* file = std::getenv("HORALUX_DRIFT_SCREENSHOT")) {
    QVERIFY(drift->grab().save(QString::fromLocal8Bit(file)));
  }
  QVERIFY(stop->hasFocus());  // Start handed the focus on
  QTest::keyClick(stop, Qt::Key_Space);
  QVERIFY(!drift->Running());
  QVERIFY(start->isEnabled());
  autoRefresh->click();

  const chipops::DriftResult result = drift->Result();
  QVERIFY(result.valid);
  QVERIFY2(std::fabs(result.ppm - kSetPpm) <= kMarginPpm, qPrintable(QString::number(result.ppm)));
  QVERIFY2(result.ticks >= 25, qPrintable(QString::number(result.ticks)));
  QVERIFY(refreshed.count() >= 20);
  QCOMPARE(log.Messages(), QStringList());

  // The chart holds every tick and the fitted line; the label the figure.
  const auto series = chart->chart()->series();
  QCOMPARE(series.size(), 2);
  QCOMPARE(qobject_cast<QScatterSeries*>(series[0])->count(), result.ticks);
  QCOMPARE(qobject_cast<QLineSeries*>(series[1])->count(), 2);
  QVERIFY2(figure->text().contains(QStringLiteral("+%1 ").arg(result.ppm, 0, 'f', 1)), qPrintable(figure->text()));

  // And horalux found the same, within both margins.
  // It may have ended already, while the window was measuring.
  QVERIFY(cli.state() == QProcess::NotRunning || cli.waitForFinished(60000));
  QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
  QCOMPARE(cli.exitCode(), 0);
  const QString json = QString::fromUtf8(cli.readAllStandardOutput());
  const QRegularExpressionMatch ppm = QRegularExpression(QStringLiteral("\"ppm\": ([-0-9.]+)")).match(json);
  QVERIFY2(ppm.hasMatch(), qPrintable(json));
  QVERIFY2(std::fabs(ppm.captured(1).toDouble() - result.ppm) <= 2 * kMarginPpm, qPrintable(json));
}

QTEST_MAIN(TestDriftWindowOnBench)
#include "DriftWindowOnBenchTest.moc"
