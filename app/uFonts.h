// uFonts: the faces the windows ask for.
//
// The windows ask for Tahoma (main window) and MS Sans Serif (settings and
// help windows) at 8 points, the sizes their layouts were made for. Free
// fonts of those names come with Wine's font package, in a folder that
// fontconfig does not search; RegisterFonts makes them known to the
// application. Where they are missing, the faces fall back to DejaVu Sans.
#ifndef UFONTS_H
#define UFONTS_H

#include <QStringList>

// Folders searched for the font files, in this order.
QStringList FontFolders();

// Registers tahoma.ttf, tahomabd.ttf and ms_sans_serif.ttf from the first
// folder of FontFolders() that holds each, and the fallback faces. Needs the
// application object; returns the files registered.
QStringList RegisterFonts();

#endif  // UFONTS_H
