// horalux_demo: the bench program for the Horalux clock chip.
#include <csignal>
#include <cstdio>
#include <optional>

#include <QApplication>
#include <QStringList>
#include <QtGlobal>

#include "Descriptors.h"
#include "uCommandLine.h"
#include "uFonts.h"
#include "uMainForm.h"
#include "uProgram.h"
#include "uScreenshot.h"
#include "uWirelink.h"

int main(int argc, char* argv[]) {
  // Started with stdin, stdout or stderr closed, the program would hand that
  // number to the next file it or the library opens, and a message would land
  // in the settings file, a picture or a bus device: each gets /dev/null
  // first. A full disk or a file-size limit must make a save fail with its
  // cause (every save reports its failure), not kill the program: SIGXFSZ is
  // ignored.
  if (!safefile::FillClosedStandardDescriptors()) {
    return 1;  // with a hole among them nothing could be opened safely
  }
  std::signal(SIGXFSZ, SIG_IGN);
  QStringList arguments;
  for (int i = 0; i < argc; ++i) {
    arguments << QString::fromLocal8Bit(argv[i]);
  }
  const TCommandLine commandLine = ParseCommandLine(arguments);
  switch (commandLine.outcome) {
    case TCommandLine::ShowHelp:
      std::fputs(qUtf8Printable(commandLine.text), stdout);
      return 0;
    case TCommandLine::Usage:
      std::fputs(qUtf8Printable(commandLine.text), stderr);
      return 2;
    case TCommandLine::Run:
      break;
  }
  const TProgramOptions& options = commandLine.options;
  // Without a window every message goes to stderr, from the first one on
  // (the settings dialog may have one while it is made).
  std::optional<TMessagesToStderr> messagesToStderr;
  if (!options.screenshotFile.isEmpty()) {
    messagesToStderr.emplace();
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }

  // The modules: the bus library is loaded if it is there, silently if not.
  uwirelink::LoadLibraryBinding();

  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("horalux_demo"));
  QApplication::setApplicationVersion(QString::fromLatin1(ProgramVersion));
  RegisterFonts();

  // The windows, then the message loop until the main window closes; the
  // windows go in reverse order and the library is released last. The
  // settings dialog opens the bus with the choices made here.
  const TProgram program(QString(), options.link);
  if (messagesToStderr) {
    // A picture of a failed read (or of settings that were not kept) is
    // still saved, but a script must learn of the failure.
    const bool saved = SaveMainWindowPicture(*frmMain, options.screenshotFile);
    return saved && messagesToStderr->Failures() == 0 ? 0 : 1;
  }
  frmMain->show();
  return QApplication::exec();
}
