/*
 * Registers the first loadable copy of each font file with Qt's font database, and names a
 * substitute for faces that are not there.
 */
#include "uFonts.h"

#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>

namespace {

const char* const FontFiles[] = {"tahoma.ttf", "tahomabd.ttf", "ms_sans_serif.ttf"};

}  // namespace

QStringList FontFolders() {
  return {
      QStringLiteral("/usr/share/wine/fonts"),
      QStringLiteral("/usr/share/fonts/truetype/wine"),
      QStringLiteral("/usr/lib/wine/fonts"),
  };
}

QStringList RegisterFonts() {
  QStringList registered;
  for (const char* file : FontFiles) {
    for (const QString& folder : FontFolders()) {
      const QString path = QDir(folder).filePath(QLatin1String(file));
      // addApplicationFont gives -1 for a file it cannot load; the search then goes on to the next
      // folder.
      if (QFileInfo::exists(path) && QFontDatabase::addApplicationFont(path) >= 0) {
        registered << path;
        break;
      }
    }
  }
  // Any window asking for a face that is not there gets the close sans one.
  QFont::insertSubstitution(QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans"));
  QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("DejaVu Sans"));
  return registered;
}
