// uMessageDlg: the one way the program talks to the user in a box.
//
// Every message of the program goes through MessageDlg: a modal box with a
// fixed text (with, beneath it, what only the moment can tell), an icon and
// a title of its kind, and one OK button. The box
// itself is behind a replaceable handler so that tests can record what would
// have been shown instead of showing it.
#ifndef UMESSAGEDLG_H
#define UMESSAGEDLG_H

#include <functional>

#include <QString>

enum class TMsgDlgType { mtWarning, mtError, mtInformation };

struct TMessage {
  TMsgDlgType kind;
  QString title;  // "Warning", "Error" or "Information", from the kind
  QString text;
  QString detail;  // shown beneath the text, e.g. why it happened; or empty
};

using TMessageHandler = std::function<void(const TMessage&)>;

// Shows text in a modal box of the given kind, with detail beneath it when
// given, and returns when the user has closed it.
void MessageDlg(const QString& text, TMsgDlgType kind, const QString& detail = QString());

// The title of a box of this kind.
QString MessageTitle(TMsgDlgType kind);

// Replaces what MessageDlg does and returns the handler in force before; an
// empty handler restores the default box.
TMessageHandler SetMessageHandler(TMessageHandler handler);

// The default: a QMessageBox over the active window with the kind's icon and
// title and one OK button (without a GUI application object, a warning on
// stderr instead).
void ShowMessageBox(const TMessage& message);

#endif  // UMESSAGEDLG_H
