// The program's settings file: the INI reader and the conversions of the
// values the settings dialog reads (Port/Address, Device/Address,
// Read/Delay, Read/RetriesCount). The input is the whole file.
//
// Checked: a number read converts back to itself; writing one key leaves the
// other settings as they were and reads back as written.
#include <QDir>
#include <QFile>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "uConvert.h"
#include "uIniFile.h"

namespace {

// The settings file: in memory where the system offers it (every write of
// the file is synced), removed when the run ends.
struct ScratchFile {
  QString path;
  ScratchFile() {
    const QString folder = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    path = folder + QStringLiteral("/horalux-fuzz-%1.ini").arg(static_cast<qint64>(::getpid()));
  }
  ~ScratchFile() { QFile::remove(path); }
};

const QString& IniPath() {
  static const ScratchFile file;
  return file.path;
}

void CheckNumber(const QString& text) {
  const std::optional<std::int32_t> value = TryStrToInt(text);
  if (value && TryStrToInt(QString::number(*value)) != value) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    QFile file(IniPath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
    file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
  }
  TIniFile ini(IniPath());
  const QString port = ini.ReadString(QStringLiteral("Port"), QStringLiteral("Address"), QStringLiteral("378"));
  const QString device = ini.ReadString(QStringLiteral("Device"), QStringLiteral("Address"), QStringLiteral("0"));
  const std::int32_t retries = ini.ReadInteger(QStringLiteral("Read"), QStringLiteral("RetriesCount"), 15);
  (void)ini.ReadInteger(QStringLiteral("Read"), QStringLiteral("Delay"), 20);
  CheckNumber(QLatin1Char('$') + port);
  CheckNumber(device);

  try {
    ini.WriteInteger(QStringLiteral("Read"), QStringLiteral("Delay"), 37);
  } catch (const EIniFileException&) {
    std::abort();
  }
  if (ini.ReadInteger(QStringLiteral("Read"), QStringLiteral("Delay"), 20) != 37 ||
      ini.ReadString(QStringLiteral("Port"), QStringLiteral("Address"), QStringLiteral("378")) != port ||
      ini.ReadString(QStringLiteral("Device"), QStringLiteral("Address"), QStringLiteral("0")) != device ||
      ini.ReadInteger(QStringLiteral("Read"), QStringLiteral("RetriesCount"), 15) != retries) {
    std::abort();
  }
  return 0;
}
