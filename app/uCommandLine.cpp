#include "uCommandLine.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

#include "Backends.h"
#include "HoraluxHardware.h"
#include "I2cBuses.h"

const char ProgramVersion[] = HORALUX_VERSION_TEXT;

QString HelpText() {
  return QStringLiteral(
      "Usage: horalux_demo [--backend NAME] [--bus N] [--trace FILE] [--screenshot FILE] | --version | --help\n"
      "Reads, shows and writes the Horalux clock chip on a parallel-port I2C adapter\n"
      "or on any Linux I2C bus.\n"
      "\n"
      "Options:\n"
      "  -h, --help          Show this help and exit.\n"
      "  --version           Show the program's version and exit.\n"
      "  --backend NAME      How the bus library reaches the port: ppdev (the kernel's\n"
      "                      parallel-port device, the default), devport (/dev/port),\n"
      "                      sim (the simulated bench) or i2c-dev (a Linux I2C bus,\n"
      "                      with --bus). Sets WIRELINK_BACKEND.\n"
      "  --bus N             The chip on the Linux I2C bus /dev/i2c-N (or the device's\n"
      "                      path) instead of a parallel port: the settings choose\n"
      "                      that bus. Sets WIRELINK_BACKEND=i2c-dev and\n"
      "                      WIRELINK_I2C_BUS.\n"
      "  --trace FILE        Write the simulated bench's bus wires to FILE as a VCD\n"
      "                      trace that PulseView opens. Sets WIRELINK_SIM_TRACE.\n"
      "  --screenshot FILE   Read the chip once (Refresh All), save a picture of the\n"
      "                      main window to FILE (PNG) and exit. Needs no display;\n"
      "                      messages go to stderr instead of boxes. Exits with 1\n"
      "                      after a warning or error (such as a failed read).\n"
      "\n"
      "The settings are kept in horalux_demo.ini beside the program when it runs\n"
      "from its build tree or a folder it was copied into; an installed program\n"
      "(in a bin folder apart from its library) keeps them in the user's\n"
      "configuration folder (~/.config/horalux_demo/), whoever runs it, and so does\n"
      "a program whose folder cannot be written. The library libwirelink.so is\n"
      "looked for beside the program first, then through the system's library\n"
      "search.\n");
}

TCommandLine ParseCommandLine(const QStringList& arguments) {
  QCommandLineParser parser;
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
  const QCommandLineOption version(QStringLiteral("version"));
  const QCommandLineOption backend(QStringLiteral("backend"), QString(), QStringLiteral("NAME"));
  const QCommandLineOption screenshot(QStringLiteral("screenshot"), QString(), QStringLiteral("FILE"));
  const QCommandLineOption trace(QStringLiteral("trace"), QString(), QStringLiteral("FILE"));
  const QCommandLineOption bus(QStringLiteral("bus"), QString(), QStringLiteral("N"));
  parser.addOptions({help, version, backend, bus, screenshot, trace});

  TCommandLine result;
  const auto usage = [&result](const QString& error) {
    result.outcome = TCommandLine::Usage;
    result.text = QStringLiteral("Error: %1\nTry 'horalux_demo --help'.\n").arg(error);
    return result;
  };
  if (!parser.parse(arguments)) {
    return usage(parser.errorText());
  }
  if (parser.isSet(help)) {
    result.outcome = TCommandLine::ShowHelp;
    result.text = HelpText();
    return result;
  }
  if (parser.isSet(version)) {
    result.outcome = TCommandLine::ShowHelp;
    result.text =
        QStringLiteral("horalux_demo (Horalux SMBus Test Application) %1\n").arg(QString::fromLatin1(ProgramVersion));
    return result;
  }
  if (!parser.positionalArguments().isEmpty()) {
    return usage(QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().first()));
  }
  const QString i2cDev = QString::fromLatin1(discovery::BackendName(discovery::Backend::kI2cDev));
  if (parser.isSet(backend)) {
    result.options.backend = parser.value(backend);
    if (!discovery::FindBackend(result.options.backend.toStdString())) {
      return usage(QString::fromStdString(discovery::BackendOptionProblem()));
    }
  }
  if (parser.isSet(bus)) {
    result.options.i2cBus = QString::fromStdString(discovery::I2cBusPath(parser.value(bus).toStdString()));
    if (result.options.i2cBus.isEmpty()) {
      return usage(QStringLiteral("--bus must be %1").arg(QLatin1String(discovery::kI2cBusExpected)));
    }
    if (!result.options.backend.isEmpty() && result.options.backend != i2cDev) {
      return usage(QStringLiteral("--bus names a Linux I2C bus, which back-end %1 does not reach (use %2)")
                       .arg(result.options.backend, i2cDev));
    }
    result.options.backend = i2cDev;
  } else if (result.options.backend == i2cDev) {
    return usage(QStringLiteral("--backend %1 needs --bus N: the Linux I2C bus /dev/i2c-N").arg(i2cDev));
  }
  if (parser.isSet(trace)) {
    result.options.traceFile = parser.value(trace);
    if (result.options.traceFile.isEmpty()) {
      return usage(QStringLiteral("--trace needs a file name"));
    }
  }
  if (parser.isSet(screenshot)) {
    result.options.screenshotFile = parser.value(screenshot);
    if (result.options.screenshotFile.isEmpty()) {
      return usage(QStringLiteral("--screenshot needs a file name"));
    }
  }
  return result;
}
