// The stand-in bus library (FakeWirelink.c) as the main window's tests steer
// it, and the program brought up on it from a fresh folder, as main() does.
// Messages are recorded, not shown; read pauses recorded, not slept.
#ifndef FAKELIBRARY_H
#define FAKELIBRARY_H

#include <dlfcn.h>

#include <cstdint>
#include <memory>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include "MainWindowProbe.h"
#include "uMainForm.h"
#include "uProgram.h"
#include "uWirelink.h"

namespace fake {

template <typename Fn>
Fn Function(const char* name) {
  void* handle = uwirelink::LibraryHandle();
  const auto function = handle ? reinterpret_cast<Fn>(dlsym(handle, name)) : nullptr;
  if (!function) {
    qFatal("the stand-in library is not loaded");
  }
  return function;
}

// The library calls so far: "WirelinkOpen(0x378) WirelinkRead(0,0,70) ".
inline QString Calls() { return QString::fromLatin1(Function<const char* (*)()>("FakeCalls")()); }

// What the chip's registers first .. first + values.size() - 1 hold.
inline void SetRegisters(int first, const QByteArray& values) {
  Function<void (*)(std::int32_t, const std::uint8_t*, std::uint32_t)>("FakeSetRegisters")(
      first, reinterpret_cast<const std::uint8_t*>(values.constData()), static_cast<std::uint32_t>(values.size()));
}

// The next count reads fail.
inline void FailReads(int count) { Function<void (*)(std::int32_t)>("FakeFailReads")(count); }

// The next count writes fail.
inline void FailWrites(int count) { Function<void (*)(std::int32_t)>("FakeFailWrites")(count); }

// What every failure says from now on: a WirelinkCause and the library's text.
inline void SetFailure(int cause, const char* text) {
  Function<void (*)(std::int32_t, const char*)>("FakeSetFailure")(cause, text);
}

// The program on the stand-in library, its main window shown.
class TProgramOnFake {
 public:
  TProgramOnFake() {
    uwirelink::SetSystemSearch(false);
    uwirelink::SetProgramFolder(QStringLiteral(FAKE_COMPLETE_DIR));
    uwirelink::LoadLibraryBinding();
    if (!uwirelink::LibraryLoaded()) {
      qFatal("the stand-in library did not load");
    }
    Function<void (*)()>("FakeReset")();
    FProgram = std::make_unique<TProgram>(FFolder.filePath(QStringLiteral("horalux_demo.ini")));
    frmMain->SetReadPause([this](int delayMs) { Pauses << delayMs; });
    frmMain->show();
  }
  ~TProgramOnFake() {
    FProgram.reset();  // also releases the library
    uwirelink::SetProgramFolder(QString());
    uwirelink::SetSystemSearch(true);
  }
  TProgramOnFake(const TProgramOnFake&) = delete;
  TProgramOnFake& operator=(const TProgramOnFake&) = delete;

  // Ends the program here, before this goes.
  void Exit() { FProgram.reset(); }

  probe::TMessageLog Log;
  QList<int> Pauses;

 private:
  QTemporaryDir FFolder;
  std::unique_ptr<TProgram> FProgram;
};

}  // namespace fake

#endif  // FAKELIBRARY_H
