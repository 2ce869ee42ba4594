/*
 * Reads and writes single INI entries directly on disk: each call loads the whole file and has
 * uIniText find or replace the entry in its text, and a write then saves the new text through
 * safefile. The file name is the only state, so no call depends on an earlier one. A read that
 * fails gives the default value, while a write that fails throws.
 */
#include "uIniFile.h"

#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include "SafeFile.h"
#include "ShownText.h"
#include "uConvert.h"
#include "uIniText.h"

namespace {

// Reads treat Missing and Unreadable alike, but WriteString creates a missing file and refuses an
// unreadable one.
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
  // isFile comes first because opening a FIFO could block until something writes to it.
  if (!info.isFile() || !file.open(QIODevice::ReadOnly)) {
    return {FileText::Unreadable, {}};
  }
  QByteArray bytes = file.readAll();
  // readAll returns what it got even after an error; taken as the whole file, a partial text would
  // be written back and lose the rest.
  if (file.error() != QFileDevice::NoError) {
    return {FileText::Unreadable, {}};
  }
  return {FileText::Read, std::move(bytes)};
}

std::string ToStd(const QByteArray& bytes) {
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

}  // namespace

TIniFile::TIniFile(QString fileName) : FFileName(std::move(fileName)) {}

QString TIniFile::ReadString(const QString& section, const QString& key, const QString& defaultValue) const {
  const FileText file = ReadFileText(FFileName);
  if (file.state != FileText::Read) {
    return defaultValue;
  }
  const std::optional<std::string> value =
      IniValue(ToStd(file.bytes), section.toUtf8().toStdString(), key.toUtf8().toStdString());
  return value ? QString::fromStdString(*value) : defaultValue;
}

std::int32_t TIniFile::ReadInteger(const QString& section, const QString& key, std::int32_t defaultValue) const {
  // An absent entry reads as empty text, which does not convert, so one default serves both cases.
  return TryStrToInt(ReadString(section, key, QString())).value_or(defaultValue);
}

void TIniFile::WriteString(const QString& section, const QString& key, const QString& value) {
  const std::string sectionText = section.toUtf8().toStdString();
  const std::string keyText = key.toUtf8().toStdString();
  const std::string valueText = value.toUtf8().toStdString();
  if (!IniTextFits(sectionText) || !IniTextFits(keyText) || !IniTextFits(valueText)) {
    throw EIniFileException("the value of " + chipops::ShownText(sectionText + "/" + keyText) + ", '" +
                            chipops::ShownText(valueText) + "', holds a control character");
  }
  const FileText file = ReadFileText(FFileName);
  if (file.state == FileText::Unreadable) {
    throw EIniFileException("cannot read " + FFileName.toStdString() + " to update it");
  }
  // Replacing a file depends on the folder's permissions, not the file's own, so a read-only file
  // has to be refused explicitly.
  if (file.state == FileText::Read && !QFileInfo(FFileName).isWritable()) {
    throw EIniFileException(FFileName.toStdString() + " is read-only");
  }
  // A missing file has empty bytes here, so the result is just the new section with its entry.
  const std::string text = IniWithValue(ToStd(file.bytes), sectionText, keyText, valueText);
  // Only a regular file or a link to one gets here (a device or FIFO is
  // not readable as a file above): a link is written through, not replaced.
  std::string error;
  if (!safefile::WriteFile(QFile::encodeName(FFileName).toStdString(), text.data(), text.size(),
                           safefile::Others::kWriteInto, error)) {
    throw EIniFileException(error);
  }
}

void TIniFile::WriteInteger(const QString& section, const QString& key, std::int32_t value) {
  WriteString(section, key, QString::number(value));
}
