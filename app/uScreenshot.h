// uScreenshot: the main window as a picture, for scripts and machines
// without a display.
#ifndef USCREENSHOT_H
#define USCREENSHOT_H

#include <QString>

class TfrmMain;

// Shows the window, reads the chip once as Refresh All does (messages go to
// stderr, not into boxes), and saves what the window then shows to fileName
// (the format from its extension, PNG by default). False, with a message on
// stderr, when the file could not be written.
bool SaveMainWindowPicture(TfrmMain& form, const QString& fileName);

#endif  // USCREENSHOT_H
