// The Clock drift window when the chip does not answer (the bench's absent
// fault) or the port does not open: the program stays free to use, and a
// poll's message keeps every other operation out of the connection.
#include <algorithm>

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "BenchProgram.h"
#include "MainWindowProbe.h"
#include "uDriftForm.h"

namespace {

// The slowest read policy the settings allow: 51 attempts 100 ms apart.
const char kSlowestReads[] = "[Read]\nDelay=100\nRetriesCount=50\n";

void WriteFile(const QString& path, const QByteArray& text) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(text);
}

TfrmDrift* OpenDriftWindow() {
  frmMain->findChild<QAction*>(QStringLiteral("Drift1"))->trigger();
  return frmMain->findChild<TfrmDrift*>(QStringLiteral("frmDrift"));
}

}  // namespace

class TestDriftWindowNoChip : public QObject {
  Q_OBJECT

 private slots:
  void aChipThatDoesNotAnswerLeavesTheProgramFree();
  void aPollsMessageKeepsOtherOperationsOut();
};

// Each poll is one attempt; the pause before the next is the timer's, so the
// event loop turns between them however slow the settings' read policy.
void TestDriftWindowNoChip::aChipThatDoesNotAnswerLeavesTheProgramFree() {
  if (qgetenv("WIRELINK_SIM_FAULT") != "absent") QSKIP("needs WIRELINK_SIM_FAULT=absent");
  QTemporaryDir folder;
  QVERIFY(folder.isValid());
  const QString ini = folder.filePath(QStringLiteral("horalux_demo.ini"));
  WriteFile(ini, kSlowestReads);
  probe::TMessageLog log;
  TBenchProgram bench(LibraryFolder(), ini);
  TfrmDrift* drift = OpenDriftWindow();
  QVERIFY(drift != nullptr);
  auto* poll = drift->findChild<QTimer*>(QStringLiteral("tmrPoll"));
  QVERIFY(poll != nullptr);

  int turns = 0;  // of the event loop
  QTimer spin;
  connect(&spin, &QTimer::timeout, [&turns] { ++turns; });
  spin.start(0);
  drift->findChild<QPushButton*>(QStringLiteral("btnStart"))->click();
  // Ten polls of the old policy would take over 50 s.
  QTRY_VERIFY_WITH_TIMEOUT(drift->Polls() >= 10, 30000);
  spin.stop();

  QVERIFY(drift->Running());
  QCOMPARE(poll->interval(), 100);  // the read delay, after a failed read
  QVERIFY2(turns > drift->Polls(), qPrintable(QString::number(turns)));
  QVERIFY(drift->findChild<QLabel*>(QStringLiteral("lblDetails"))->text().contains(QStringLiteral("failed")));
  QCOMPARE(drift->Result().ticks, 0);
  QCOMPARE(log.Messages(), QStringList());
  QVERIFY(bench.Pauses.isEmpty());  // the main window read nothing meanwhile
  drift->close();
  QVERIFY(!drift->Running());
}

// The port does not open: while the poll's error box waits for the user,
// an auto-refresh tick must not open the connection a second time.
void TestDriftWindowNoChip::aPollsMessageKeepsOtherOperationsOut() {
  QTemporaryDir folder;
  QVERIFY(folder.isValid());
  const QString ini = folder.filePath(QStringLiteral("horalux_demo.ini"));
  WriteFile(ini, "[Port]\nAddress=E010\n");  // a card the bench does not have
  probe::TMessageLog log;
  int shown = 0;
  int mostShown = 0;
  // A box that waits for the user as a modal one does: the event loop turns.
  log.WhileShown = [&] {
    mostShown = std::max(mostShown, ++shown);
    QTest::qWait(2500);
    --shown;
  };
  TBenchProgram bench(LibraryFolder(), ini);
  TfrmDrift* drift = OpenDriftWindow();
  QVERIFY(drift != nullptr);

  frmMain->findChild<QCheckBox*>(QStringLiteral("chbAutoRefresh"))->click();  // ticks every second
  drift->findChild<QPushButton*>(QStringLiteral("btnStart"))->click();
  QTRY_VERIFY_WITH_TIMEOUT(log.Messages().size() >= 2, 20000);
  QTRY_COMPARE_WITH_TIMEOUT(shown, 0, 10000);

  QCOMPARE(mostShown, 1);
  for (const QString& message : log.Messages()) {
    QCOMPARE(message, QStringLiteral("mtError|Could not initialize port!"));
  }
  QVERIFY(!drift->Running());  // the poll's abort ended the run
}

QTEST_MAIN(TestDriftWindowNoChip)
#include "DriftWindowNoChipTest.moc"
