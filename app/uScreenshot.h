// uScreenshot: the main window as a picture, for scripts and machines
// without a display.
#ifndef USCREENSHOT_H
#define USCREENSHOT_H

#include <QString>

#include "uMessageDlg.h"

class TfrmMain;

// While it lives, every message of the program goes to stderr as
// "Title: text" instead of into a box that no one could close, and the
// warnings and errors among them (a failed read warns) are counted. Made before anything that may show one.
class TMessagesToStderr {
 public:
  TMessagesToStderr();
  ~TMessagesToStderr();

  TMessagesToStderr(const TMessagesToStderr&) = delete;
  TMessagesToStderr& operator=(const TMessagesToStderr&) = delete;

  int Failures() const { return FFailures; }

 private:
  TMessageHandler FPrevious;
  int FFailures = 0;
};

// Shows the window, reads the chip once as Refresh All does, and saves what
// the window then shows to fileName (the format from its extension, PNG by
// default). False, with a message on stderr, when the file could not be
// written.
bool SaveMainWindowPicture(TfrmMain& form, const QString& fileName);

#endif  // USCREENSHOT_H
