#include "uAbort.h"

#include <exception>

#include <QString>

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
    ReportError(QString::fromUtf8(error.what()));
  } catch (...) {
    ReportError(QStringLiteral("An unexpected error ended the operation."));
  }
}
