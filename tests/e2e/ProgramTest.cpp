// The program file itself: its options, and its picture of the main window
// taken without a display, run from a folder of its own (where it keeps its
// settings file) with or without the library beside it.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QtTest>

#include "HoraluxHardware.h"

namespace {

struct TRun {
  int exitCode = -1;
  QString out;
  QString err;
};

TRun Run(const QString& program, const QStringList& arguments,
         const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
  QProcess process;
  process.setProcessEnvironment(environment);
  process.start(program, arguments);
  TRun run;
  if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit) {
    process.kill();
    process.waitForFinished();
    return run;
  }
  run.exitCode = process.exitCode();
  run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
  run.err = QString::fromLocal8Bit(process.readAllStandardError());
  return run;
}

// The lines of a message the program would have shown in a box.
QStringList MessageLines(const QString& err) {
  QStringList lines;
  for (const QString& line : err.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
    if (line.startsWith(QLatin1String("Warning: ")) || line.startsWith(QLatin1String("Error: "))) {
      lines << line;
    }
  }
  return lines;
}

// The program and the library beside it in folder, as an installed copy
// finds them.
bool CopyProgramWithLibrary(const QTemporaryDir& folder, QString& program) {
  program = folder.filePath(QStringLiteral("horalux_demo"));
  return QFile::copy(QStringLiteral(PROGRAM_FILE), program) &&
         QFile::copy(QStringLiteral(LIBRARY_DIR "/libwirelink.so"), folder.filePath(QStringLiteral("libwirelink.so")));
}

}  // namespace

class TestProgram : public QObject {
  Q_OBJECT

 private slots:
  void options_data();
  void options();
  void screenshot_data();
  void screenshot();
  void portThatDoesNotOpen();
  void busOnTheCommandLine();
};

void TestProgram::options_data() {
  QTest::addColumn<QStringList>("arguments");
  QTest::addColumn<int>("exitCode");
  QTest::addColumn<QStringList>("outLines");  // lines stdout must hold
  QTest::addColumn<QString>("err");           // what stderr must hold

  QTest::newRow("help")
      << QStringList{"--help"} << 0
      << QStringList{"Usage: horalux_demo [--backend NAME] [--bus N] [--trace FILE] [--screenshot FILE] | --version | "
                     "--help",
                     "  --version           Show the program's version and exit.",
                     "  --backend NAME      How the bus library reaches the port: ppdev (the kernel's",
                     "  --screenshot FILE   Read the chip once (Refresh All), save a picture of the"}
      << "";
  QTest::newRow("version, also among other options")
      << QStringList{"--backend", "sim", "--version"} << 0
      << QStringList{"horalux_demo (Horalux SMBus Test Application) " HORALUX_VERSION_TEXT} << "";
  // Choices that can't be opened together are refused before anything is
  // opened, in the words the library would use.
  QTest::newRow("unknown back-end") << QStringList{"--backend", "lpt"} << 2 << QStringList()
                                    << "Error: unknown back-end 'lpt': use ppdev, devport, sim or i2c-dev";
  // A Linux I2C bus: --bus names it (and chooses i2c-dev), as horalux takes it.
  QTest::newRow("i2c-dev with a bus")
      << QStringList{"--backend", "i2c-dev", "--bus", "1", "--version"} << 0
      << QStringList{"horalux_demo (Horalux SMBus Test Application) " HORALUX_VERSION_TEXT} << "";
  QTest::newRow("a bus by its device's path")
      << QStringList{"--bus", "/dev/i2c-usb", "--version"} << 0 << QStringList() << "";
  QTest::newRow("i2c-dev without a bus") << QStringList{"--backend", "i2c-dev"} << 2 << QStringList()
                                         << "Error: --backend i2c-dev needs --bus N: the Linux I2C bus /dev/i2c-N";
  QTest::newRow("a bus with a parallel-port back-end")
      << QStringList{"--backend", "sim", "--bus", "1"} << 2 << QStringList()
      << "Error: an I2C bus cannot be used with the sim back-end, which reaches a parallel port";
  QTest::newRow("a trace with a hardware back-end")
      << QStringList{"--backend", "devport", "--trace", "bus.vcd"} << 2 << QStringList()
      << "Error: WIRELINK_SIM_TRACE is a setting of the simulated bench, not of the devport back-end";
  for (const char* bus : {"0x1", "i2c-1", "1234567890", "dev/i2c-1"}) {
    QTest::newRow(qPrintable(QStringLiteral("bus %1").arg(QLatin1String(bus))))
        << QStringList{"--bus", bus} << 2 << QStringList()
        << "Error: --bus must be a Linux I2C bus: its number N (for /dev/i2c-N) or its device path";
  }
  QTest::newRow("bus without a value") << QStringList{"--bus"} << 2 << QStringList()
                                       << "Error: Missing value after '--bus'.";
  QTest::newRow("unknown option") << QStringList{"--colour"} << 2 << QStringList() << "Error: Unknown option 'colour'.";
  QTest::newRow("screenshot without file")
      << QStringList{"--screenshot"} << 2 << QStringList() << "Error: Missing value after '--screenshot'.";
  QTest::newRow("trace with an empty file name")
      << QStringList{"--trace", ""} << 2 << QStringList() << "Error: --trace needs a file name";
}

void TestProgram::options() {
  QFETCH(QStringList, arguments);
  QFETCH(int, exitCode);
  QFETCH(QStringList, outLines);
  QFETCH(QString, err);

  const TRun run = Run(QStringLiteral(PROGRAM_FILE), arguments);

  QCOMPARE(run.exitCode, exitCode);
  const QStringList out = run.out.split(QLatin1Char('\n'));
  for (const QString& line : outLines) {
    QVERIFY2(out.contains(line), qPrintable(line));
  }
  QVERIFY2(run.err.contains(err), qPrintable(run.err));
}

void TestProgram::screenshot_data() {
  QTest::addColumn<bool>("libraryBeside");
  QTest::addColumn<bool>("iniWritable");
  QTest::addColumn<QString>("fault");  // WIRELINK_SIM_FAULT
  QTest::addColumn<int>("exitCode");
  QTest::addColumn<QStringList>("messages");

  QTest::newRow("library beside the program") << true << true << QString() << 0 << QStringList();
  QTest::newRow("library missing") << false << true << QString() << 1
                                   << QStringList{
                                          "Error: The required library \"libwirelink.so\" could not be loaded!"};
  QTest::newRow("no chip") << true << true << QStringLiteral("absent") << 1
                           << QStringList{"Warning: Read failed. Is device connected?"};
  // The settings dialog's message comes before the window exists: no box
  // may wait for a click there either.
  QTest::newRow("settings cannot be written")
      << true << false << QString() << 1 << QStringList{"Error: Could not write the settings!"};
}

void TestProgram::screenshot() {
  QFETCH(bool, libraryBeside);
  QFETCH(bool, iniWritable);
  QFETCH(QString, fault);
  QFETCH(int, exitCode);
  QFETCH(QStringList, messages);
  QTemporaryDir folder;
  QVERIFY(folder.isValid());
  const QString program = folder.filePath(QStringLiteral("horalux_demo"));
  QVERIFY(QFile::copy(QStringLiteral(PROGRAM_FILE), program));
  if (libraryBeside) {
    QVERIFY(
        QFile::copy(QStringLiteral(LIBRARY_DIR "/libwirelink.so"), folder.filePath(QStringLiteral("libwirelink.so"))));
  }
  const QString ini = folder.filePath(QStringLiteral("horalux_demo.ini"));
  if (!iniWritable) {
    QVERIFY(QDir().mkdir(ini));  // a folder where the file should be
  }
  const QString picture = folder.filePath(QStringLiteral("main.png"));
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  if (!fault.isEmpty()) {
    environment.insert(QStringLiteral("WIRELINK_SIM_FAULT"), fault);
  }

  // --trace is the short form of WIRELINK_SIM_TRACE: the read shows in it.
  const QString trace = folder.filePath(QStringLiteral("bus.vcd"));
  environment.remove(QStringLiteral("WIRELINK_SIM_TRACE"));
  const TRun run = Run(program,
                       {QStringLiteral("--backend"), QStringLiteral("sim"), QStringLiteral("--trace"), trace,
                        QStringLiteral("--screenshot"), picture},
                       environment);

  QCOMPARE(run.exitCode, exitCode);
  QCOMPARE(MessageLines(run.err), messages);
  QCOMPARE(QImage(picture).size(), QSize(427, 490));
  QCOMPARE(QFileInfo(ini).isFile(), iniWritable);
  if (libraryBeside && iniWritable) {
    QFile traced(trace);
    QVERIFY(traced.open(QIODevice::ReadOnly));
    QVERIFY(traced.readAll().contains("$var wire 1"));
  }
}

// The box keeps its fixed text and says beneath it why the port did not open.
void TestProgram::portThatDoesNotOpen() {
  QTemporaryDir folder;
  QVERIFY(folder.isValid());
  QString program;
  QVERIFY(CopyProgramWithLibrary(folder, program));
  const QString trace = folder.filePath(QStringLiteral("no/bus.vcd"));

  const TRun run = Run(program, {QStringLiteral("--backend"), QStringLiteral("sim"), QStringLiteral("--trace"), trace,
                                 QStringLiteral("--screenshot"), folder.filePath(QStringLiteral("main.png"))});

  QCOMPARE(run.exitCode, 1);
  QCOMPARE(MessageLines(run.err), QStringList{QStringLiteral("Error: Could not initialize port!")});
  // The library's cause, indented on the line beneath: the trace file it
  // could not create, and why.
  const QStringList lines = run.err.split(QLatin1Char('\n'));
  const qsizetype message = lines.indexOf(QStringLiteral("Error: Could not initialize port!"));
  QVERIFY2(message >= 0 && message + 1 < lines.size(), qPrintable(run.err));
  const QString cause = lines.at(message + 1);
  QVERIFY2(cause.startsWith(QLatin1String("  ")) && cause.contains(QStringLiteral("'%1'").arg(trace)) &&
               cause.endsWith(QLatin1String(": No such file or directory")),
           qPrintable(run.err));
}

// --bus reaches the library as i2c-dev on that bus (its debug line names the
// device it tried), and the settings keep the bus beside the port.
void TestProgram::busOnTheCommandLine() {
  QTemporaryDir folder;
  QVERIFY(folder.isValid());
  QString program;
  QVERIFY(CopyProgramWithLibrary(folder, program));
  const QString bus = QStringLiteral("/dev/i2c-horalux-test-none");
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("WIRELINK_DEBUG"), QStringLiteral("1"));
  environment.insert(QStringLiteral("WIRELINK_BACKEND"), QStringLiteral("sim"));

  const TRun run =
      Run(program, {QStringLiteral("--bus"), bus, QStringLiteral("--screenshot"), folder.filePath("main.png")},
          environment);

  QCOMPARE(run.exitCode, 1);
  QCOMPARE(MessageLines(run.err).size(), 1);  // the connection failed, once
  QVERIFY2(run.err.contains(bus), qPrintable(run.err));
  QFile ini(folder.filePath(QStringLiteral("horalux_demo.ini")));
  QVERIFY(ini.open(QIODevice::ReadOnly));
  const QByteArray settings = ini.readAll();
  QVERIFY2(settings.contains("Address=378") && settings.contains("I2cBus=" + bus.toLocal8Bit()), settings.constData());
}

QTEST_GUILESS_MAIN(TestProgram)
#include "ProgramTest.moc"
