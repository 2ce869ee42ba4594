// SPDX-License-Identifier: MIT
// The program file started as a careless or hostile caller may start it: with
// its standard output and error closed, and under a file-size limit.
#include <sys/resource.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The program alone in a folder of its own, where it keeps its settings.
QString CopyProgram(const QTemporaryDir& folder) {
  const QString program = folder.filePath(QStringLiteral("horalux_demo"));
  return QFile::copy(QStringLiteral(PROGRAM_FILE), program) ? program : QString();
}

QProcessEnvironment Offscreen() {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  return environment;
}

}  // namespace

class TestProgramStart : public QObject {
  Q_OBJECT

 private slots:
  void closedStandardDescriptorsAreFilledFirst();
  void fileSizeLimitFailsTheSaveWithoutKillingTheProgram();
};

// Started with stdout and stderr closed, the running program has /dev/null
// on them: no file or device it opened took their numbers.
void TestProgramStart::closedStandardDescriptorsAreFilledFirst() {
  QTemporaryDir folder;
  const QString program = CopyProgram(folder);
  QVERIFY(!program.isEmpty());
  QProcess process;
  process.setProcessEnvironment(Offscreen());
  process.setChildProcessModifier([] {
    close(STDOUT_FILENO);
    close(STDERR_FILENO);
  });
  process.start(program, {});
  QVERIFY(process.waitForStarted());
  // The settings file is written once the windows are made.
  const QString settings = folder.filePath(QStringLiteral("horalux_demo.ini"));
  QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(settings), 30000);
  const QString fds = QStringLiteral("/proc/%1/fd/").arg(process.processId());
  const QString out = QFile::symLinkTarget(fds + QLatin1Char('1'));
  const QString err = QFile::symLinkTarget(fds + QLatin1Char('2'));
  process.kill();
  process.waitForFinished();
  QCOMPARE(out, QStringLiteral("/dev/null"));
  QCOMPARE(err, QStringLiteral("/dev/null"));
}

// A picture larger than the limit allows is not saved and the program says
// so and exits with 1, instead of being killed by SIGXFSZ.
void TestProgramStart::fileSizeLimitFailsTheSaveWithoutKillingTheProgram() {
  QTemporaryDir folder;
  const QString program = CopyProgram(folder);
  QVERIFY(!program.isEmpty());
  QProcess process;
  QProcessEnvironment environment = Offscreen();
  // When libpng gives up on a failed write, Qt's PNG writer leaves its row
  // buffer behind; under the leak checker that would end the program with an
  // abort rather than with the exit this test is about.
  const QString sanitizer = environment.value(QStringLiteral("ASAN_OPTIONS"));
  environment.insert(QStringLiteral("ASAN_OPTIONS"),
                     sanitizer + (sanitizer.isEmpty() ? "" : ":") + QStringLiteral("detect_leaks=0"));
  process.setProcessEnvironment(environment);
  process.setChildProcessModifier([] {
    // Room for the settings file, not for a picture of the window.
    const rlimit limit{2048, 2048};
    setrlimit(RLIMIT_FSIZE, &limit);
  });
  const QString picture = folder.filePath(QStringLiteral("shot.png"));
  process.start(program, {QStringLiteral("--screenshot"), picture});
  QVERIFY(process.waitForFinished(60000));
  const QString err = QString::fromLocal8Bit(process.readAllStandardError());
  QCOMPARE(process.exitStatus(), QProcess::NormalExit);
  QCOMPARE(process.exitCode(), 1);
  QVERIFY2(err.contains(QStringLiteral("Error: could not write ") + picture), qPrintable(err));
}

QTEST_GUILESS_MAIN(TestProgramStart)
#include "ProgramStartTest.moc"
