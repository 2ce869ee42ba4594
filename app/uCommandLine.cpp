#include "uCommandLine.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

#include "Backends.h"
#include "HoraluxHardware.h"

namespace {

// The back-ends through a parallel port, in the library's table; the program
// has no way to name a kernel I2C bus.
QStringList PortBackends() {
  QStringList names;
  for (const discovery::BackendInfo& info : discovery::kBackends) {
    if (info.parallelPort) names << QString::fromLatin1(info.name);
  }
  return names;
}

}  // namespace

const char ProgramVersion[] = HORALUX_VERSION_TEXT;

QString HelpText() {
  return QStringLiteral(
      "Usage: horalux_demo [--backend NAME] [--trace FILE] [--screenshot FILE] | --version | --help\n"
      "Reads, shows and writes the Horalux clock chip on a parallel-port I2C adapter.\n"
      "\n"
      "Options:\n"
      "  -h, --help          Show this help and exit.\n"
      "  --version           Show the program's version and exit.\n"
      "  --backend NAME      How the bus library reaches the port: ppdev (the kernel's\n"
      "                      parallel-port device, the default), devport (/dev/port) or\n"
      "                      sim (the simulated bench). Sets WIRELINK_BACKEND.\n"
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
  parser.addOptions({help, version, backend, screenshot, trace});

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
  if (parser.isSet(backend)) {
    result.options.backend = parser.value(backend);
    const QStringList backends = PortBackends();
    if (!backends.contains(result.options.backend)) {
      return usage(QStringLiteral("unknown back-end '%1' (use %2)")
                       .arg(result.options.backend, backends.join(QStringLiteral(", "))));
    }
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
