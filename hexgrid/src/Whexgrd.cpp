#include "Whexgrd.h"

#include <algorithm>
#include <limits>

namespace Whexgrd {

namespace {

// 32-bit two's-complement wrap-around of a wider result.
int32_t Wrap32(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }

// Pixel sizes saturate instead of wrapping.
int ClampPixels(int64_t value) {
  return static_cast<int>(std::clamp<int64_t>(value, 0, std::numeric_limits<int>::max()));
}

int HexDigitValue(QChar c) {
  const char16_t u = c.unicode();
  if (u >= u'0' && u <= u'9') return u - u'0';
  if (u >= u'A' && u <= u'F') return u - u'A' + 10;
  if (u >= u'a' && u <= u'f') return u - u'a' + 10;
  return -1;
}

}  // namespace

int HexDigits(int32_t n) {
  // Counted as the number of times a bound of 1 can be multiplied by 16 while
  // n is at least the bound, at most 8 times; n is taken unsigned.
  const uint32_t value = static_cast<uint32_t>(n);
  uint64_t bound = 1;
  int count = 0;
  while (count < 8 && value >= bound) {
    bound *= 16;
    ++count;
  }
  return count == 0 ? 1 : count;
}

QString HexText(int32_t value, int minDigits) {
  return QString::number(static_cast<uint32_t>(value), 16).toUpper().rightJustified(minDigits, u'0');
}

QString FormatAdr(int32_t value, int32_t last) { return HexText(value, HexDigits(last)); }

QChar ByteToChar(uint8_t b) { return b < 0x20 ? QChar(u'.') : QChar(static_cast<char16_t>(b)); }

uint8_t CharToByte(QChar c) { return c.unicode() <= 0xFF ? static_cast<uint8_t>(c.unicode()) : uint8_t{'?'}; }

bool IsHexStr(const QString& text) {
  return std::all_of(text.begin(), text.end(), [](QChar c) { return HexDigitValue(c) >= 0; });
}

uint8_t HexStrToByte(const QString& text) {
  unsigned value = 0;
  for (const QChar c : text) {
    value = ((value << 4) | static_cast<unsigned>(HexDigitValue(c))) & 0xFFu;
  }
  return static_cast<uint8_t>(value);
}

bool THexGridLogic::SetLayoutValue(int32_t& field, int32_t value) {
  if (field == value) return false;
  field = value;
  RequestLayout();
  return true;
}

bool THexGridLogic::SetLayoutFlag(bool& field, bool value) {
  if (field == value) return false;
  field = value;
  RequestLayout();
  return true;
}

bool THexGridLogic::SetHexColCount(int32_t value) { return value >= 1 && SetLayoutValue(hexColCount_, value); }

bool THexGridLogic::SetHexStartAdr(int32_t value) { return SetLayoutValue(hexStartAdr_, value); }
bool THexGridLogic::SetHexEndAdr(int32_t value) { return SetLayoutValue(hexEndAdr_, value); }
bool THexGridLogic::SetAutoSizeCells(bool value) { return SetLayoutFlag(autoSizeCells_, value); }
bool THexGridLogic::SetAutoSizeForm(bool value) { return SetLayoutFlag(autoSizeForm_, value); }

THexLayout THexGridLogic::ComputeLayout(const TTextMeasurer& measurer, int gridLineWidth, int scrollBarWidth) const {
  const int64_t n = hexColCount_;
  THexLayout layout;
  layout.ColCount = Wrap32(n + 2);
  if (hexEndAdr_ >= hexStartAdr_) {
    layout.RowCount = Wrap32(Wrap32(int64_t{hexEndAdr_} - hexStartAdr_) / n + 2);
  }
  if (!autoSizeCells_) return layout;

  const int64_t w = measurer.TextWidth(QStringLiteral("D"));
  layout.AutoSized = true;
  layout.ByteColWidth = ClampPixels(2 * w + 4);
  layout.AddressColWidth = ClampPixels(std::max(HexDigits(hexStartAdr_), HexDigits(hexEndAdr_)) * w + 4);
  layout.CharColWidth = ClampPixels(n * w + 4);
  layout.RowHeight = ClampPixels(int64_t{measurer.TextHeight(QStringLiteral("DD"))} + 4);
  if (autoSizeForm_) {
    const int64_t columns = int64_t{layout.AddressColWidth} + n * layout.ByteColWidth + layout.CharColWidth;
    layout.FormClientWidth = ClampPixels(columns + (n + 3) * gridLineWidth + scrollBarWidth);
  }
  return layout;
}

int32_t THexGridLogic::CellToAdr(int32_t ACol, int32_t ARow) const {
  return Wrap32(int64_t{hexStartAdr_} + (int64_t{ARow} - 1) * hexColCount_ + (int64_t{ACol} - 1));
}

TCell THexGridLogic::AdrToCell(int32_t AAdr) const {
  const int64_t offset = Wrap32(int64_t{AAdr} - hexStartAdr_);
  return {Wrap32(offset % hexColCount_ + 1), Wrap32(offset / hexColCount_ + 1)};
}

bool THexGridLogic::GetHexValue(int32_t AAdr, uint8_t& value) const {
  if (!onGetHexValue_ || !InRange(AAdr)) return false;
  // A handler that leaves Value alone shows 00. The handler is called through
  // a copy, so it may replace itself.
  value = 0;
  const TGetHexEvent handler = onGetHexValue_;
  handler(sender_, AAdr, value);
  return true;
}

void THexGridLogic::SetHexValue(int32_t AAdr, uint8_t value) const {
  if (!onSetHexValue_ || !InRange(AAdr)) return;
  const TSetHexEvent handler = onSetHexValue_;
  handler(sender_, AAdr, value);
}

QString THexGridLogic::CellText(int32_t ACol, int32_t ARow) const {
  if (ARow == 0) {
    return ACol >= 1 && ACol <= hexColCount_ ? HexText(ACol - 1, 2) : QString();
  }
  if (ACol == 0) return FormatAdr(CellToAdr(1, ARow), hexEndAdr_);
  return GetEditText(ACol, ARow);
}

QString THexGridLogic::GetRowChars(int32_t ARow) const {
  QString text;
  for (int64_t i = 1; i <= hexColCount_; ++i) {
    uint8_t value;
    if (GetHexValue(CellToAdr(static_cast<int32_t>(i), ARow), value)) text += ByteToChar(value);
  }
  return text;
}

QString THexGridLogic::GetEditText(int32_t ACol, int32_t ARow) const {
  if (!onGetHexValue_) return {};
  if (IsCharCol(ACol)) return GetRowChars(ARow);
  uint8_t value;
  return GetHexValue(CellToAdr(ACol, ARow), value) ? HexText(value, 2) : QString();
}

bool THexGridLogic::SetEditText(int32_t ACol, int32_t ARow, const QString& value) const {
  if (!onGetHexValue_ || !onSetHexValue_) return false;
  if (IsCharCol(ACol)) {
    SetRowChars(ARow, value);
    return true;
  }
  // Text that is not hexadecimal is ignored in silence: the editor keeps it
  // and the cell keeps its byte.
  const int32_t adr = CellToAdr(ACol, ARow);
  if (!IsHexStr(value) || !InRange(adr)) return false;
  SetHexValue(adr, HexStrToByte(value));
  return true;
}

void THexGridLogic::SetRowChars(int32_t ARow, const QString& text) const {
  for (int64_t i = 1; i <= hexColCount_; ++i) {
    const int32_t adr = CellToAdr(static_cast<int32_t>(i), ARow);
    uint8_t current;
    if (!GetHexValue(adr, current)) continue;
    if (i > text.size()) continue;  // past the end of the text: left as it is
    // A "." stands for every byte below 0x20, so over such a byte it changes
    // nothing; over a printable byte it is a typed full stop.
    const QChar c = text[i - 1];
    if (current >= 0x20 || c != u'.') SetHexValue(adr, CharToByte(c));
  }
}

}  // namespace Whexgrd
