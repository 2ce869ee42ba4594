/*
 * Parses integers strictly, swaps file extensions and prepares outside text for display. StrToInt
 * is TryStrToInt with a ConversionError in place of the empty result; Shown and
 * HoldsControlCharacter both rest on chipops::ShownText.
 */
#include "uConvert.h"

#include <algorithm>
#include <limits>
#include <string>

#include "ShownText.h"
#include "uAbort.h"

namespace {

int DigitValue(QChar c, int base) {
  int value = -1;
  if (c >= u'0' && c <= u'9') {
    value = c.unicode() - u'0';
  } else if (c >= u'a' && c <= u'f') {
    value = c.unicode() - u'a' + 10;
  } else if (c >= u'A' && c <= u'F') {
    value = c.unicode() - u'A' + 10;
  }
  // The letter a gives 10, a digit in base 16 but refused in base 10; a non-digit is -1 either
  // way.
  return value < base ? value : -1;
}

}  // namespace

std::optional<std::int32_t> TryStrToInt(QStringView text) {
  bool negative = false;
  // One sign at most, and before the prefix: -$10 gives -16, while $-10 fails because the minus is
  // no digit.
  if (!text.isEmpty() && (text.front() == u'-' || text.front() == u'+')) {
    negative = text.front() == u'-';
    text = text.mid(1);
  }
  int base = 10;
  if (text.startsWith(u'$')) {
    base = 16;
    text = text.mid(1);
  } else if (text.startsWith(u"0x") || text.startsWith(u"0X")) {
    base = 16;
    text = text.mid(2);
  }
  if (text.isEmpty()) {
    return std::nullopt;
  }

  // The magnitude may reach 2^31 for the most negative value.
  const std::int64_t limit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + (negative ? 1 : 0);
  std::int64_t magnitude = 0;
  for (const QChar c : text) {
    const int digit = DigitValue(c, base);
    if (digit < 0) {
      return std::nullopt;
    }
    // Checking the limit after each digit keeps this product below 2^36, so long input cannot
    // overflow 64 bits.
    magnitude = magnitude * base + digit;
    if (magnitude > limit) {
      return std::nullopt;
    }
  }
  return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

std::int32_t StrToInt(const QString& text) {
  const std::optional<std::int32_t> value = TryStrToInt(text);
  if (!value) {
    throw ConversionError(QStringLiteral("'%1' is not a valid integer value").arg(text).toStdString());
  }
  return *value;
}

QString ChangeFileExt(const QString& path, const QString& extension) {
#if defined(_WIN32)
  const qsizetype nameStart = std::max({path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'), path.lastIndexOf(u':')}) + 1;
#else
  const qsizetype nameStart = path.lastIndexOf(u'/') + 1;
#endif
  const qsizetype dot = path.lastIndexOf(u'.');
  // A dot in a folder name does not count: a.d/log gets the extension added, while a/b.txt has
  // .txt replaced.
  if (dot >= nameStart) {
    return path.left(dot) + extension;
  }
  return path + extension;
}

QString Shown(const QString& text) { return QString::fromStdString(chipops::ShownText(text.toStdString())); }

bool HoldsControlCharacter(const QString& text) {
  // Valid UTF-8 without control characters is the one text that showing
  // leaves as it is.
  const std::string bytes = text.toStdString();
  return chipops::ShownText(bytes) != bytes;
}
