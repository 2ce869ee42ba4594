#include "uIniFile.h"

#include <string>
#include <utility>

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

// The file is taken byte for byte (UTF-8 or plain ASCII); no conversion
// library is needed. SimpleIni's implementation is compiled here.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include "uConvert.h"

namespace {

struct FileText {
  enum State { Missing, Read, Unreadable } state;
  QByteArray bytes;
};

FileText ReadFileText(const QString& fileName) {
  const QFileInfo info(fileName);
  if (!info.exists()) {
    return {FileText::Missing, {}};
  }
  QFile file(fileName);
  if (!info.isFile() || !file.open(QIODevice::ReadOnly)) {
    return {FileText::Unreadable, {}};
  }
  QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) {
    return {FileText::Unreadable, {}};
  }
  return {FileText::Read, std::move(bytes)};
}

// Our format: "key=value", one value per key, no multi-line values.
void Configure(CSimpleIniA& ini) {
  ini.SetMultiKey(false);
  ini.SetMultiLine(false);
  ini.SetQuotes(false);
  ini.SetSpaces(false);
}

bool IsBlank(const std::string& line) { return line.find_first_not_of(" \t\r") == std::string::npos; }

bool IsComment(const std::string& line) {
  const std::string::size_type first = line.find_first_not_of(" \t");
  return first != std::string::npos && (line[first] == ';' || line[first] == '#');
}

// SimpleIni keeps a comment with the section or key that follows it; the
// comment lines after the file's last entry have none and would be lost.
// This is that block, to be appended again.
std::string TrailingComment(const QByteArray& bytes) {
  std::string text(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  std::string block;
  bool entrySeen = false;
  std::string::size_type start = 0;
  while (start < text.size()) {
    std::string::size_type end = text.find('\n', start);
    if (end == std::string::npos) {
      end = text.size();
    }
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    if (IsComment(line)) {
      block += line + '\n';
    } else if (!IsBlank(line)) {
      entrySeen = true;
      block.clear();
    }
    start = end + 1;
  }
  // A file of comments alone is SimpleIni's file comment, which it keeps.
  return entrySeen ? block : std::string();
}

}  // namespace

TIniFile::TIniFile(QString fileName) : FFileName(std::move(fileName)) {}

QString TIniFile::ReadString(const QString& section, const QString& key, const QString& defaultValue) const {
  const FileText file = ReadFileText(FFileName);
  if (file.state != FileText::Read) {
    return defaultValue;
  }
  CSimpleIniA ini;
  Configure(ini);
  if (ini.LoadData(file.bytes.constData(), static_cast<std::size_t>(file.bytes.size())) < 0) {
    return defaultValue;
  }
  const char* value = ini.GetValue(section.toUtf8().constData(), key.toUtf8().constData(), nullptr);
  return value ? QString::fromUtf8(value) : defaultValue;
}

std::int32_t TIniFile::ReadInteger(const QString& section, const QString& key, std::int32_t defaultValue) const {
  return TryStrToInt(ReadString(section, key, QString())).value_or(defaultValue);
}

void TIniFile::WriteString(const QString& section, const QString& key, const QString& value) {
  const FileText file = ReadFileText(FFileName);
  if (file.state == FileText::Unreadable) {
    throw EIniFileException("cannot read " + FFileName.toStdString() + " to update it");
  }
  if (file.state == FileText::Read && !QFileInfo(FFileName).isWritable()) {
    throw EIniFileException(FFileName.toStdString() + " is read-only");
  }

  CSimpleIniA ini;
  Configure(ini);
  if (ini.LoadData(file.bytes.constData(), static_cast<std::size_t>(file.bytes.size())) < 0 ||
      ini.SetValue(section.toUtf8().constData(), key.toUtf8().constData(), value.toUtf8().constData()) < 0) {
    throw EIniFileException("out of memory");
  }
  std::string text;
  if (ini.Save(text, ini.IsUnicode()) < 0) {
    throw EIniFileException("out of memory");
  }
  text += TrailingComment(file.bytes);

  QSaveFile out(FFileName);
  const qint64 size = static_cast<qint64>(text.size());
  if (!out.open(QIODevice::WriteOnly) || out.write(text.data(), size) != size || !out.commit()) {
    throw EIniFileException("cannot write " + FFileName.toStdString() + ": " + out.errorString().toStdString());
  }
}

void TIniFile::WriteInteger(const QString& section, const QString& key, std::int32_t value) {
  WriteString(section, key, QString::number(value));
}
