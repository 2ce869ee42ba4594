#include "uWirelink.h"

#include <cstdint>
#include <cstdlib>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#if defined(_WIN32)
#include <windows.h>

#include <string>
#else
#include <dlfcn.h>
#endif

namespace uwirelink {
namespace {

// Why a load failed goes here, off by default (QT_LOGGING_RULES=horalux.wirelink.debug=true);
// the user is told by the settings dialog, not by the loader.
Q_LOGGING_CATEGORY(lcBinding, "horalux.wirelink", QtWarningMsg)

bool gLoaded = false;
ModuleHandle gHandle = nullptr;

// The twelve entry points, all null while no library is loaded.
chipops::EntryPoints gEntry;

QString gProgramFolder;  // empty: the program's own folder
bool gSystemSearch = true;
bool gExitStepRegistered = false;

#if defined(_WIN32)

// The name the system search looks for.
constexpr char SystemLibraryName[] = "wirelink.dll";

// Keeps the system from showing a box of its own while a library file is
// missing; the previous mode is back in force afterwards, however the load ended.
class QuietLoad {
 public:
  QuietLoad() : FPrevious(SetErrorMode(SEM_NOOPENFILEERRORBOX)) {}
  ~QuietLoad() { SetErrorMode(FPrevious); }
  QuietLoad(const QuietLoad&) = delete;
  QuietLoad& operator=(const QuietLoad&) = delete;

 private:
  UINT FPrevious;
};

QString RunningExecutableFolder() {
  std::wstring path(32768, L'\0');
  const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  if (length == 0 || length >= path.size()) {
    return QString();
  }
  path.resize(length);
  return QFileInfo(QString::fromStdWString(path)).absolutePath();
}

ModuleHandle OpenFile(const QString& absolutePath) {
  // Dependencies of the library come from its own folder, not the working one.
  const std::wstring native = QDir::toNativeSeparators(absolutePath).toStdWString();
  return LoadLibraryExW(native.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

ModuleHandle OpenFromSystem() { return LoadLibraryExA(SystemLibraryName, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32); }

template <typename Fn>
Fn FindExport(ModuleHandle handle, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name)));
}

void CloseLibrary(ModuleHandle handle) { FreeLibrary(static_cast<HMODULE>(handle)); }

QString LastLoadError() { return QStringLiteral("error %1").arg(GetLastError()); }

#else

// The name the system search looks for: the library's SONAME, so that only
// the interface version this program was built for is found.
constexpr char SystemLibraryName[] = "libwirelink.so.1";

// dlopen() never shows anything of its own.
struct QuietLoad {};

QString RunningExecutableFolder() {
  const QString executable = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
  return executable.isEmpty() ? QString() : QFileInfo(executable).absolutePath();
}

ModuleHandle OpenFile(const QString& absolutePath) {
  return dlopen(QFile::encodeName(absolutePath).constData(), RTLD_NOW | RTLD_LOCAL);
}

ModuleHandle OpenFromSystem() { return dlopen(SystemLibraryName, RTLD_NOW | RTLD_LOCAL); }

template <typename Fn>
Fn FindExport(ModuleHandle handle, const char* name) {
  return reinterpret_cast<Fn>(dlsym(handle, name));
}

void CloseLibrary(ModuleHandle handle) { dlclose(handle); }

QString LastLoadError() {
  const char* text = dlerror();
  return text ? QString::fromLocal8Bit(text) : QString();
}

#endif

// The platform's load result counts as failed below 32, which covers null.
bool LoadFailed(ModuleHandle handle) { return reinterpret_cast<std::uintptr_t>(handle) < 32; }

ModuleHandle OpenLibrary() {
  const QString folder = ProgramFolder();
  if (!folder.isEmpty() && QDir::isAbsolutePath(folder)) {
    const QString path = QDir::cleanPath(QDir(folder).absoluteFilePath(QString::fromLatin1(LibraryFileName)));
    const ModuleHandle handle = OpenFile(path);
    if (!LoadFailed(handle)) {
      return handle;
    }
    qCDebug(lcBinding) << "not loaded from the program folder:" << path << LastLoadError();
  }
  if (gSystemSearch) {
    const ModuleHandle handle = OpenFromSystem();
    if (!LoadFailed(handle)) {
      return handle;
    }
    qCDebug(lcBinding) << "not found by the system search:" << SystemLibraryName << LastLoadError();
  }
  return nullptr;
}

void ClearEntryPoints() { gEntry = chipops::EntryPoints{}; }

// Looks the exports up in the order of the interface; true when all twelve are there.
bool BindEntryPoints(ModuleHandle handle) {
  gEntry.Initialize = FindExport<InitializeFn>(handle, "Initialize");
  gEntry.UnInitialize = FindExport<UnInitializeFn>(handle, "UnInitialize");
  gEntry.SendByte = FindExport<SendByteFn>(handle, "SendByte");
  gEntry.ReadByte = FindExport<ReadByteFn>(handle, "ReadByte");
  gEntry.SendWord = FindExport<SendWordFn>(handle, "SendWord");
  gEntry.ReadWord = FindExport<ReadWordFn>(handle, "ReadWord");
  gEntry.SendBuffer = FindExport<SendBufferFn>(handle, "SendBuffer");
  gEntry.ReadBuffer = FindExport<ReadBufferFn>(handle, "ReadBuffer");
  gEntry.OptionsInit = FindExport<WirelinkOptionsInitFn>(handle, "WirelinkOptionsInit");
  gEntry.Open = FindExport<WirelinkOpenFn>(handle, "WirelinkOpen");
  gEntry.Write = FindExport<WirelinkWriteFn>(handle, "WirelinkWrite");
  gEntry.Read = FindExport<WirelinkReadFn>(handle, "WirelinkRead");
  return gEntry.Initialize && gEntry.UnInitialize && gEntry.SendByte && gEntry.ReadByte && gEntry.SendWord &&
         gEntry.ReadWord && gEntry.SendBuffer && gEntry.ReadBuffer && gEntry.OptionsInit && gEntry.Open &&
         gEntry.Write && gEntry.Read;
}

void ExitStep() { UnloadLibraryBinding(); }

}  // namespace

InitializeFn const& Initialize = gEntry.Initialize;
UnInitializeFn const& UnInitialize = gEntry.UnInitialize;
SendByteFn const& SendByte = gEntry.SendByte;
ReadByteFn const& ReadByte = gEntry.ReadByte;
SendWordFn const& SendWord = gEntry.SendWord;
ReadWordFn const& ReadWord = gEntry.ReadWord;
SendBufferFn const& SendBuffer = gEntry.SendBuffer;
ReadBufferFn const& ReadBuffer = gEntry.ReadBuffer;

const chipops::EntryPoints& EntryPoints() { return gEntry; }

bool LibraryLoaded() { return gLoaded; }

ModuleHandle LibraryHandle() { return gHandle; }

void LoadLibraryBinding() {
  if (gLoaded) {
    return;
  }
  [[maybe_unused]] const QuietLoad quiet;
  const ModuleHandle handle = OpenLibrary();
  if (LoadFailed(handle)) {
    return;
  }
  if (!BindEntryPoints(handle)) {
    qCDebug(lcBinding) << "refused: the library lacks one of the twelve exports";
    ClearEntryPoints();
    CloseLibrary(handle);
    return;
  }
  gHandle = handle;
  gLoaded = true;
  if (!gExitStepRegistered) {
    gExitStepRegistered = true;
    std::atexit(ExitStep);
  }
}

void UnloadLibraryBinding() {
  const ModuleHandle handle = gHandle;
  gLoaded = false;
  gHandle = nullptr;
  ClearEntryPoints();
  if (handle) {
    CloseLibrary(handle);
  }
}

void SetProgramFolder(const QString& folder) { gProgramFolder = folder; }

QString ProgramFolder() {
  if (!gProgramFolder.isEmpty()) {
    return gProgramFolder;
  }
  if (QCoreApplication::instance()) {
    return QCoreApplication::applicationDirPath();
  }
  return RunningExecutableFolder();
}

void SetSystemSearch(bool enabled) { gSystemSearch = enabled; }

}  // namespace uwirelink
