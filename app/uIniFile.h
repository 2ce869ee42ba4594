// uIniFile: one INI file, read and written key by key.
//
// Like the profile-file functions of the platform the program comes from,
// a TIniFile keeps nothing in memory: every read looks at the file as it is
// now, and every write rewrites the file at once. What the user put in the
// file besides the keys written (other sections and keys, comments, any
// line it does not understand) stays byte for byte; sections and keys keep
// their order, and new ones are appended in the order written (uIniText).
// A rewrite is atomic: the new text goes to a file created exclusively in
// the same folder that then replaces the old file, so a failed write leaves
// the old file as it was; a link to the file is written through instead.
//
// Section and key names are matched without regard to letter case.
#ifndef UINIFILE_H
#define UINIFILE_H

#include <cstdint>
#include <stdexcept>

#include <QString>

// A write that could not be carried out.
class EIniFileException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TIniFile {
 public:
  explicit TIniFile(QString fileName);

  const QString& FileName() const { return FFileName; }

  // The value of key in section, blanks around it removed; defaultValue
  // when the file, the section or the key is missing or the file can't be read.
  QString ReadString(const QString& section, const QString& key, const QString& defaultValue) const;

  // The value read as an integer (TryStrToInt); defaultValue also when the
  // text does not convert.
  std::int32_t ReadInteger(const QString& section, const QString& key, std::int32_t defaultValue) const;

  // Sets key in section, creating either as needed. Throws EIniFileException
  // when the file can't be written, or exists and can't be read (it is not
  // overwritten then), or when a name or the value holds a control character
  // (IniTextFits): a line break would end the entry and add lines of its own.
  void WriteString(const QString& section, const QString& key, const QString& value);

  // The value in decimal.
  void WriteInteger(const QString& section, const QString& key, std::int32_t value);

 private:
  QString FFileName;
};

#endif  // UINIFILE_H
