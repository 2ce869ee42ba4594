// uProgram: the program's three windows from start-up to exit.
//
// A TProgram creates the windows in the order main window, settings dialog
// (which reads the settings file and writes it back at once), help window,
// and sets the global references frmMain, frmSettings and frmSchematic. Its
// end destroys them in the reverse order (the settings dialog closes an open
// bus connection) and then releases the bus library, always last.
//
// The bus library's first load attempt comes before (uwirelink::
// LoadLibraryBinding, silent when the library is missing), and the
// application object must exist for as long as the TProgram does:
//
//     uwirelink::LoadLibraryBinding();
//     QApplication application(argc, argv);
//     TProgram program;
//     frmMain->show();
//     return application.exec();
#ifndef UPROGRAM_H
#define UPROGRAM_H

#include <memory>

#include <QString>

#include "LinkOptions.h"

class TfrmMain;
class TfrmSettings;
class TfrmSchematic;

class TProgram {
 public:
  // iniFileName: the settings file; empty means the one beside the program.
  // choices: what the command line chose of the connection (uCommandLine.h),
  // for the settings dialog.
  explicit TProgram(const QString& iniFileName = QString(), const discovery::LinkOptions& choices = {});
  ~TProgram();

  TProgram(const TProgram&) = delete;
  TProgram& operator=(const TProgram&) = delete;

 private:
  std::unique_ptr<TfrmMain> FMain;
  std::unique_ptr<TfrmSettings> FSettings;
  std::unique_ptr<TfrmSchematic> FSchematic;
};

#endif  // UPROGRAM_H
