// Whexgrd: the logic of the hex-editor grid, free of any windowing system.
//
// The grid shows the byte addresses S..E (HexStartAdr..HexEndAdr) as a hex
// dump of N (HexColCount) bytes a row: row 0 is a header of column offsets,
// column 0 the row addresses, columns 1..N the bytes and column N + 1 the
// bytes as characters. It holds no data: every byte is asked for through
// OnGetHexValue and every edit handed out through OnSetHexValue, and only
// addresses inside S..E ever reach either event.
//
// Addresses are 32-bit signed and computed with 32-bit wrap-around, so no
// property value makes the arithmetic undefined.
#pragma once

#include <QChar>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

#include "TextMeasurer.h"

namespace Whexgrd {

class TWHexGrid;

// The grid's two events. Sender is always the grid that raises them.
// OnGetHexValue's handler must set Value; OnSetHexValue's gets it read-only.
using TGetHexEvent = std::function<void(TWHexGrid* Sender, int32_t AAdr, uint8_t& Value)>;
using TSetHexEvent = std::function<void(TWHexGrid* Sender, int32_t AAdr, uint8_t Value)>;

// Binds a member function to its object, giving an event handler:
//   grid->SetOnGetHexValue(BindEvent(this, &TfrmMain::grdHexGetHexValue));
template <class T, class... Args>
std::function<void(Args...)> BindEvent(T* object, void (T::*method)(Args...)) {
  return [object, method](Args... args) { (object->*method)(std::forward<Args>(args)...); };
}

// Number of hexadecimal digits needed for n, 1 to 8; a negative n is taken
// as its 32-bit pattern and needs 8.
int HexDigits(int32_t n);

// value in upper-case hexadecimal, zero-padded on the left to minDigits and
// never cut; a negative value is written as its 32-bit pattern.
QString HexText(int32_t value, int minDigits);

// An address with at least as many digits as last needs.
QString FormatAdr(int32_t value, int32_t last);

// The character a byte shows as in the character column: "." below 0x20,
// otherwise the Latin-1 character with that code (Latin-1 is also the first
// 256 code points of Unicode, so QChar(b) is exactly it).
QChar ByteToChar(uint8_t b);

// The byte a character of the character column writes: its Latin-1 code;
// characters outside Latin-1 write '?', as a conversion to Latin-1 does.
uint8_t CharToByte(QChar c);

// True when every character is 0-9, A-F or a-f (ASCII only); true for "".
bool IsHexStr(const QString& text);

// The byte a hexadecimal text spells, read with a zero digit put in front:
// "" is 0, "d" is 0x0d. The text must pass IsHexStr. A longer text than the
// editor allows keeps its last two digits, as a conversion to a byte does.
uint8_t HexStrToByte(const QString& text);

struct TCell {
  int32_t Col;
  int32_t Row;
  bool operator==(const TCell& other) const { return Col == other.Col && Row == other.Row; }
};

// Geometry for the base grid, computed from the properties and the font.
struct THexLayout {
  int32_t ColCount = 0;
  // Absent for an empty range (E < S): the row count stays as it is.
  std::optional<int32_t> RowCount;
  // The sizes below are set only when AutoSizeCells is on.
  bool AutoSized = false;
  int ByteColWidth = 0;     // every column's default width
  int AddressColWidth = 0;  // column 0
  int CharColWidth = 0;     // column N + 1
  int RowHeight = 0;
  // AutoSizeCells and AutoSizeForm: the client width for the owning form.
  std::optional<int> FormClientWidth;
};

// The state and logic of one grid. Property setters return true when the
// value changed; a change of a layout property also marks the layout pending.
class THexGridLogic {
 public:
  // sender is what the events pass as Sender; it is never dereferenced here.
  explicit THexGridLogic(TWHexGrid* sender = nullptr) : sender_(sender) {}

  const TSetHexEvent& OnSetHexValue() const { return onSetHexValue_; }
  void SetOnSetHexValue(TSetHexEvent handler) { onSetHexValue_ = std::move(handler); }
  const TGetHexEvent& OnGetHexValue() const { return onGetHexValue_; }
  void SetOnGetHexValue(TGetHexEvent handler) { onGetHexValue_ = std::move(handler); }

  int32_t HexColCount() const { return hexColCount_; }
  // A count below 1 is refused (the mapping divides by it): false, nothing changes.
  bool SetHexColCount(int32_t value);
  int32_t HexStartAdr() const { return hexStartAdr_; }
  bool SetHexStartAdr(int32_t value);
  int32_t HexEndAdr() const { return hexEndAdr_; }
  bool SetHexEndAdr(int32_t value);
  bool AutoSizeCells() const { return autoSizeCells_; }
  bool SetAutoSizeCells(bool value);
  bool AutoSizeForm() const { return autoSizeForm_; }
  bool SetAutoSizeForm(bool value);

  bool LayoutPending() const { return layoutPending_; }
  void RequestLayout() { layoutPending_ = true; }
  void LayoutApplied() { layoutPending_ = false; }

  // The layout the properties ask for, measured with "D" (a digit cell's
  // widest character) and "DD" (the height of a two-digit text).
  THexLayout ComputeLayout(const TTextMeasurer& measurer, int gridLineWidth, int scrollBarWidth) const;

  // S + (ARow - 1) * N + (ACol - 1), not clipped to the range: the character
  // column names the first address of the next row.
  int32_t CellToAdr(int32_t ACol, int32_t ARow) const;
  // The byte cell of an address in S..E.
  TCell AdrToCell(int32_t AAdr) const;
  bool InRange(int32_t AAdr) const { return hexStartAdr_ <= AAdr && AAdr <= hexEndAdr_; }
  bool IsCharCol(int32_t ACol) const { return ACol > hexColCount_; }

  // The text a cell shows; empty for none.
  QString CellText(int32_t ACol, int32_t ARow) const;
  // The characters of the in-range bytes of a row, in column order.
  QString GetRowChars(int32_t ARow) const;

  // The in-place editor's text for a cell, and its length limit.
  QString GetEditText(int32_t ACol, int32_t ARow) const;
  int32_t GetEditLimit(int32_t currentCol) const { return IsCharCol(currentCol) ? hexColCount_ : 2; }

  // Takes over the editor's text of a cell; true when the grid must repaint.
  bool SetEditText(int32_t ACol, int32_t ARow, const QString& value) const;
  // Writes a row from the text of its character cell.
  void SetRowChars(int32_t ARow, const QString& text) const;

 private:
  // Ask for the byte at an address; false (no event) without a handler or
  // outside the range.
  bool GetHexValue(int32_t AAdr, uint8_t& value) const;
  void SetHexValue(int32_t AAdr, uint8_t value) const;
  bool SetLayoutValue(int32_t& field, int32_t value);
  bool SetLayoutFlag(bool& field, bool value);

  TWHexGrid* sender_;
  int32_t hexColCount_ = 16;
  int32_t hexStartAdr_ = 0;
  int32_t hexEndAdr_ = 31;
  TGetHexEvent onGetHexValue_;
  TSetHexEvent onSetHexValue_;
  bool autoSizeCells_ = true;
  bool autoSizeForm_ = false;
  bool layoutPending_ = true;
};

}  // namespace Whexgrd
