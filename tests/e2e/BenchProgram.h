// The program's windows on the simulated bench, brought up as main() does:
// the bus library loaded from a program folder (silently missing when it is
// not there), then the three windows. Read pauses are recorded, not slept.
#ifndef BENCHPROGRAM_H
#define BENCHPROGRAM_H

#include <cstdint>
#include <memory>

#include <QByteArray>
#include <QList>
#include <QString>

#include "uAbort.h"
#include "uMainForm.h"
#include "uProgram.h"
#include "uSettingsForm.h"
#include "uWirelink.h"

// The folder of the built library, and its file there.
inline QString LibraryFolder() { return QStringLiteral(LIBRARY_DIR); }

inline QString LibraryFile() { return LibraryFolder() + QLatin1Char('/') + QLatin1String(uwirelink::LibraryFileName); }

class TBenchProgram {
 public:
  TBenchProgram(const QString& programFolder, const QString& iniFileName) {
    uwirelink::SetSystemSearch(false);
    uwirelink::SetProgramFolder(programFolder);
    uwirelink::LoadLibraryBinding();
    FProgram = std::make_unique<TProgram>(iniFileName);
    frmMain->SetReadPause([this](int delayMs) { Pauses << delayMs; });
    frmMain->show();
  }

  ~TBenchProgram() {
    FProgram.reset();
    uwirelink::SetProgramFolder(QString());
    uwirelink::SetSystemSearch(true);
  }

  TBenchProgram(const TBenchProgram&) = delete;
  TBenchProgram& operator=(const TBenchProgram&) = delete;

  // The open connection's handle, opened if need be; null when it can't be.
  static BusHandle Handle() {
    BusHandle handle = nullptr;
    RunGuarded([&handle] { handle = frmSettings->GetHandle(); });
    return handle;
  }

  // The chip's registers first .. first + count - 1, read through the
  // library; empty when the read fails.
  static QByteArray ChipRegisters(int first, int count) {
    QByteArray bytes(count, '\0');
    const std::int32_t result = uwirelink::ReadBuffer(Handle(), 0, first, reinterpret_cast<std::uint8_t*>(bytes.data()),
                                                      static_cast<std::uint32_t>(count), nullptr, 0);
    return result == uwirelink::BusSuccess ? bytes : QByteArray();
  }

  QList<int> Pauses;

 private:
  std::unique_ptr<TProgram> FProgram;
};

#endif  // BENCHPROGRAM_H
