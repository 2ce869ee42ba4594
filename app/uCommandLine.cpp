/*
 * Turns the argument list into one TCommandLine, which tells main to run, to print on stdout or to
 * print on stderr. The checks run in a fixed order and the first one that settles the outcome
 * returns at once. Options are stored along the way, so they are complete only if the outcome is
 * still Run at the end. Back-end, bus and trace are first checked one by one and then together,
 * completed by the defaults.
 */
#include "uCommandLine.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QFile>

#include "Backends.h"
#include "HoraluxHardware.h"
#include "I2cBusPath.h"
#include "uConvert.h"

// A const at namespace scope is local to its file by default; the extern declaration in the header
// is what lets main.cpp link to it.
const char ProgramVersion[] = HORALUX_VERSION_TEXT;

// The parser's options carry no descriptions, so this text is kept by hand: a new option needs an
// entry here as well as in ParseCommandLine.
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
      "                      with --bus).\n"
      "  --bus N             The chip on the Linux I2C bus /dev/i2c-N (or the device's\n"
      "                      path) instead of a parallel port, reached through\n"
      "                      i2c-dev: the settings choose that bus.\n"
      "  --trace FILE        Write the simulated bench's bus wires to FILE as a VCD\n"
      "                      trace that PulseView opens (sim only).\n"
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
      "search.\n"
      "\n"
      "What these options leave open comes from the variables WIRELINK_BACKEND,\n"
      "WIRELINK_I2C_BUS and WIRELINK_SIM_*, read each time the bus is opened.\n");
}

TCommandLine ParseCommandLine(const QStringList& arguments, const discovery::LinkOptions& defaults) {
  QCommandLineParser parser;
  // In this mode -bus 1 means --bus 1; by default Qt would read it as the joined short options b,
  // u and s.
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
  const QCommandLineOption version(QStringLiteral("version"));
  // The third argument, the value's name, is what makes an option take a value; help and version
  // have none and are plain switches.
  const QCommandLineOption backend(QStringLiteral("backend"), QString(), QStringLiteral("NAME"));
  const QCommandLineOption screenshot(QStringLiteral("screenshot"), QString(), QStringLiteral("FILE"));
  const QCommandLineOption trace(QStringLiteral("trace"), QString(), QStringLiteral("FILE"));
  const QCommandLineOption bus(QStringLiteral("bus"), QString(), QStringLiteral("N"));
  parser.addOptions({help, version, backend, bus, screenshot, trace});

  TCommandLine result;
  // The error quotes what the user typed: shown, not passed to the terminal.
  const auto usage = [&result](const QString& error) {
    // Options stored before the error stay in the result, so a caller must look at outcome before
    // using them.
    result.outcome = TCommandLine::Usage;
    result.text = QStringLiteral("Error: %1\nTry 'horalux_demo --help'.\n").arg(Shown(error));
    return result;
  };
  // Unlike process(), parse() neither prints nor exits. It fails on an unknown option or a missing
  // value, and that comes before --help is looked at.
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
  // No path, bus or back-end holds a control character; a line break would
  // also split the settings file that keeps the bus.
  for (const QCommandLineOption& option : {backend, bus, trace, screenshot}) {
    const QString name = option.names().constFirst();
    // For a repeated option value() gives the last one, here and below: --bus 1 --bus 2 counts as
    // bus 2.
    if (parser.isSet(option) && HoldsControlCharacter(parser.value(option))) {
      return usage(QStringLiteral("--%1 '%2' holds a control character").arg(name, parser.value(option)));
    }
  }
  discovery::LinkOptions& link = result.options.link;
  const char* const i2cDev = discovery::BackendName(discovery::Backend::kI2cDev);
  if (parser.isSet(backend)) {
    // An empty value, as in --backend=, ends up the same as leaving the option out.
    link.backend = parser.value(backend).toStdString();
  }
  if (parser.isSet(bus)) {
    // Takes a number or a device path, so 1 becomes /dev/i2c-1; an empty result means the text was
    // refused.
    link.i2cBus = discovery::I2cBusPath(QFile::encodeName(parser.value(bus)).toStdString());
    if (link.i2cBus.empty()) {
      return usage(QStringLiteral("--bus must be %1").arg(QLatin1String(discovery::kI2cBusExpected)));
    }
  } else if (link.backend == i2cDev) {
    // The defaults are not consulted yet, so a bus given only by the variables does not satisfy an
    // explicit --backend i2c-dev.
    return usage(QStringLiteral("--backend %1 needs --bus N: the Linux I2C bus /dev/i2c-N").arg(QLatin1String(i2cDev)));
  }
  if (parser.isSet(trace)) {
    if (parser.value(trace).isEmpty()) {
      return usage(QStringLiteral("--trace needs a file name"));
    }
    // This entry makes link.sim non-empty, so --trace alone is enough to bring on the joint check
    // below.
    link.sim["WIRELINK_SIM_TRACE"] = QFile::encodeName(parser.value(trace)).toStdString();
  }
  // The choices as they will be opened, a back-end left open taken from the
  // variables: a bus or a trace must suit that back-end.
  if (!link.backend.empty() || !link.i2cBus.empty() || !link.sim.empty()) {
    // The completed choices serve this check alone and are not stored in link, whose gaps stay
    // open for the variables at each opening.
    const std::string problem = discovery::OptionsProblem(discovery::WithDefaults(link, defaults));
    if (!problem.empty()) {
      return usage(QString::fromStdString(problem));
    }
  }
  if (parser.isSet(screenshot)) {
    result.options.screenshotFile = parser.value(screenshot);
    // main takes an empty screenshotFile for a run with windows, so an empty name must not get
    // through as if no picture had been asked for.
    if (result.options.screenshotFile.isEmpty()) {
      return usage(QStringLiteral("--screenshot needs a file name"));
    }
  }
  return result;
}
