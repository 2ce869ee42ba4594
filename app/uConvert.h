// uConvert: the program's text conversions of outside input (settings-file
// values, drop-down texts) and of paths.
#ifndef UCONVERT_H
#define UCONVERT_H

#include <cstdint>
#include <optional>

#include <QString>
#include <QStringView>

// An integer in the program's notation: an optional sign, then either decimal
// digits or a hexadecimal number marked by "0x", "0X" or "$" in front
// ("30", "-5", "0x1E", "$1e"). No blanks, no other text; the value must fit
// in 32 signed bits. Anything else gives no value.
std::optional<std::int32_t> TryStrToInt(QStringView text);

// TryStrToInt, or ConversionError ("'<text>' is not a valid integer value").
std::int32_t StrToInt(const QString& text);

// The path with the extension of its file name replaced by extension (which
// brings its dot); a file name without an extension gets it appended. Dots in
// folder names do not count.
QString ChangeFileExt(const QString& path, const QString& extension);

// Text from outside (a path, a bus, a back-end's or an adapter's name) as a
// window or a message shows it: its control characters written out
// (chipops::ShownText), so that what it holds is seen rather than obeyed.
QString Shown(const QString& text);

// True when text holds a control character (C0, DEL or C1): such a value is
// no path, bus or name the program takes, and a line break in it would
// split the settings file's lines.
bool HoldsControlCharacter(const QString& text);

#endif  // UCONVERT_H
