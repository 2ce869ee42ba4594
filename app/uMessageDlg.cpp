/*
 * Wraps a text and its kind in a TMessage and passes it to the one handler the process holds, or
 * to ShowMessageBox while that handler is empty. SetMessageHandler hands back the handler it
 * replaces, so a caller can restore it later.
 */
#include "uMessageDlg.h"

#include <utility>

#include <QApplication>
#include <QMessageBox>
#include <QtGlobal>

namespace {

// Built on first use, so even a call during static initialisation finds it, empty.
TMessageHandler& Handler() {
  static TMessageHandler handler;
  return handler;
}

}  // namespace

QString MessageTitle(TMsgDlgType kind) {
  switch (kind) {
    case TMsgDlgType::mtWarning:
      return QStringLiteral("Warning");
    case TMsgDlgType::mtError:
      return QStringLiteral("Error");
    case TMsgDlgType::mtInformation:
      break;
  }
  // After the switch, so a value outside the enumerators gets a title too.
  return QStringLiteral("Information");
}

void MessageDlg(const QString& text, TMsgDlgType kind, const QString& detail) {
  const TMessage message{kind, MessageTitle(kind), text, detail};
  if (Handler()) {
    Handler()(message);
  } else {
    ShowMessageBox(message);
  }
}

TMessageHandler SetMessageHandler(TMessageHandler handler) { return std::exchange(Handler(), std::move(handler)); }

void ShowMessageBox(const TMessage& message) {
  // A plain QCoreApplication fails this cast as a missing one does.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
    qWarning("%s: %s", qUtf8Printable(message.title), qUtf8Printable(message.text));
    if (!message.detail.isEmpty()) qWarning("  %s", qUtf8Printable(message.detail));
    return;
  }
  QMessageBox::Icon icon = QMessageBox::Information;
  switch (message.kind) {
    case TMsgDlgType::mtWarning:
      icon = QMessageBox::Warning;
      break;
    case TMsgDlgType::mtError:
      icon = QMessageBox::Critical;
      break;
    case TMsgDlgType::mtInformation:
      break;
  }
  QMessageBox box(icon, message.title, message.text, QMessageBox::Ok, QApplication::activeWindow());
  box.setInformativeText(message.detail);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}
