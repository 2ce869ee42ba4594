#include "uScreenshot.h"

#include <cstdio>

#include <QCoreApplication>
#include <QFileInfo>
#include <QPixmap>

#include "uConvert.h"
#include "uMainForm.h"

TMessagesToStderr::TMessagesToStderr()
    : FPrevious(SetMessageHandler([this](const TMessage& message) {
        std::fprintf(stderr, "%s: %s\n", qUtf8Printable(message.title), qUtf8Printable(message.text));
        if (!message.detail.isEmpty()) std::fprintf(stderr, "  %s\n", qUtf8Printable(message.detail));
        if (message.kind != TMsgDlgType::mtInformation) {
          ++FFailures;
        }
      })) {}

TMessagesToStderr::~TMessagesToStderr() { SetMessageHandler(FPrevious); }

bool SaveMainWindowPicture(TfrmMain& form, const QString& fileName) {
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
    std::fprintf(stderr, "Error: could not write %s\n", qUtf8Printable(Shown(fileName)));
    return false;
  }
  return true;
}
