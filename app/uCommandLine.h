// uCommandLine: the program's command-line options.
//
//   horalux_demo [--backend NAME] [--bus N] [--trace FILE] [--screenshot FILE]
//   horalux_demo --help | --version
#ifndef UCOMMANDLINE_H
#define UCOMMANDLINE_H

#include <QString>
#include <QStringList>

struct TProgramOptions {
  QString backend;         // ppdev, devport, sim or i2c-dev; empty: the environment decides
  QString i2cBus;          // with i2c-dev: the bus's device ("/dev/i2c-1"); never without it
  QString screenshotFile;  // empty: run with the windows shown
  QString traceFile;       // the simulated bench's VCD trace; empty: the environment decides
};

struct TCommandLine {
  enum TOutcome {
    Run,       // start the program with options
    ShowHelp,  // print text on stdout, exit 0 (also --version)
    Usage,     // print text on stderr, exit 2
  };
  TOutcome outcome = Run;
  TProgramOptions options;
  QString text;
};

// arguments as the program got them, its own name first.
TCommandLine ParseCommandLine(const QStringList& arguments);

// The text of --help.
QString HelpText();

// The program's version, as --version and the application object report it.
extern const char ProgramVersion[];

#endif  // UCOMMANDLINE_H
