// uCommandLine: the program's command-line options.
//
//   horalux_demo [--backend NAME] [--bus N] [--trace FILE] [--screenshot FILE]
//   horalux_demo --help | --version
#ifndef UCOMMANDLINE_H
#define UCOMMANDLINE_H

#include <QString>
#include <QStringList>

#include "LinkOptions.h"

struct TProgramOptions {
  // What the user chose of the connection: the back-end (ppdev, devport, sim
  // or i2c-dev), the bus's device ("/dev/i2c-1") and the bench's trace file
  // (sim["WIRELINK_SIM_TRACE"]); what is not chosen stays empty, for the
  // WIRELINK_* variables to give when the connection is opened.
  discovery::LinkOptions link;
  QString screenshotFile;  // empty: run with the windows shown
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

// arguments as the program got them, its own name first. Choices that can't
// be opened together once defaults (the WIRELINK_* variables) complete them
// are a usage error, in the words the library would use.
TCommandLine ParseCommandLine(const QStringList& arguments,
                              const discovery::LinkOptions& defaults = discovery::VariablesAsOptions());

// The text of --help.
QString HelpText();

// The program's version, as --version and the application object report it.
extern const char ProgramVersion[];

#endif  // UCOMMANDLINE_H
