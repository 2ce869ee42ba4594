#include "uAbort.h"

#include <exception>

#include <QString>

#include "ShownText.h"
#include "uMessageDlg.h"

namespace {

void ReportError(const QString& text) noexcept {
  try {
    MessageDlg(text, TMsgDlgType::mtError);
  } catch (...) {
    // Nothing is left to tell the user with.
  }
}

}  // namespace

void Abort() { throw SilentAbort{}; }

void RunGuarded(const std::function<void()>& body) noexcept {
  try {
    body();
  } catch (const SilentAbort&) {
    // The operation has already said what it had to say.
  } catch (const std::exception& error) {
    // An exception's words may quote outside text (a value, a path).
    ReportError(QString::fromStdString(chipops::ShownText(error.what())));
  } catch (...) {
    ReportError(QStringLiteral("An unexpected error ended the operation."));
  }
}
