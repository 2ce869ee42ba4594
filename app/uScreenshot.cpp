#include "uScreenshot.h"

#include <cstdio>

#include <QCoreApplication>
#include <QFileInfo>
#include <QPixmap>

#include "uMainForm.h"
#include "uMessageDlg.h"

namespace {

// Puts the message handler in force before back, however the picture ends.
class TMessagesToStderr {
 public:
  TMessagesToStderr()
      : FPrevious(SetMessageHandler([](const TMessage& message) {
          std::fprintf(stderr, "%s: %s\n", qUtf8Printable(message.title), qUtf8Printable(message.text));
        })) {}
  ~TMessagesToStderr() { SetMessageHandler(FPrevious); }

  TMessagesToStderr(const TMessagesToStderr&) = delete;
  TMessagesToStderr& operator=(const TMessagesToStderr&) = delete;

 private:
  TMessageHandler FPrevious;
};

}  // namespace

bool SaveMainWindowPicture(TfrmMain& form, const QString& fileName) {
  const TMessagesToStderr messages;
  form.show();
  QCoreApplication::processEvents();
  form.PerformRefreshAll();
  // The hex grid lays itself out while it paints and scroll bars come and
  // go from the event loop: one rendering and a turn of the loop first.
  form.grab();
  QCoreApplication::processEvents();
  const QPixmap picture = form.grab();
  // Without an extension the file is a PNG.
  if (!picture.save(fileName, QFileInfo(fileName).suffix().isEmpty() ? "PNG" : nullptr)) {
    std::fprintf(stderr, "Error: could not write %s\n", qUtf8Printable(fileName));
    return false;
  }
  return true;
}
