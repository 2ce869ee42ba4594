// TWHexGrid: a hex-editor grid over a range of byte addresses.
//
// Row 0 holds the column offsets, column 0 each row's first address,
// columns 1..HexColCount the bytes and the last column the bytes as
// characters. The grid keeps no bytes: it asks OnGetHexValue for each one it
// shows (at every repaint) and hands each edit to OnSetHexValue, at every
// change of the editor's text, so typing 4 then 2 in a byte cell writes 0x04
// and then 0x42.
//
// Usage:
//   auto* grid = new Whexgrd::TWHexGrid(form);
//   grid->SetOnGetHexValue([&](Whexgrd::TWHexGrid*, int32_t adr, uint8_t& value) { value = mem[adr]; });
//   grid->SetOnSetHexValue([&](Whexgrd::TWHexGrid*, int32_t adr, uint8_t value) { mem[adr] = value; });
//   grid->SetHexColCount(8);
//   grid->SetHexEndAdr(63);
//
// Layout (column and row counts, and with AutoSizeCells the cell sizes from
// the font) is applied lazily at the next paint, so a run of property writes
// costs one layout. Until then the counts are those of the previous layout.
//
// The events can be raised until the grid is gone (an editor losing the
// focus hands its text over once more, also while its window closes): an
// owner whose handlers use its own members clears them, or deletes the grid,
// in its destructor.
#pragma once

#include <cstdint>

#include "TDrawGrid.h"
#include "Whexgrd.h"

namespace Whexgrd {

class TWHexGrid : public TDrawGrid {
  Q_OBJECT
  // The value properties, in the order they are declared and restored in:
  // Adr comes last, after the range it depends on.
  Q_PROPERTY(int HexColCount READ HexColCount WRITE SetHexColCount)
  Q_PROPERTY(int HexStartAdr READ HexStartAdr WRITE SetHexStartAdr)
  Q_PROPERTY(int HexEndAdr READ HexEndAdr WRITE SetHexEndAdr)
  Q_PROPERTY(bool AutoSizeCells READ AutoSizeCells WRITE SetAutoSizeCells)
  Q_PROPERTY(bool AutoSizeForm READ AutoSizeForm WRITE SetAutoSizeForm)
  Q_PROPERTY(int Adr READ Adr WRITE SetAdr)

 public:
  // 18 columns, editing allowed, a fixed-pitch font; 16 bytes a row over the
  // addresses 0 to 31 once laid out.
  explicit TWHexGrid(QWidget* owner = nullptr);

  // Assigning an event has no other effect (no repaint).
  const TSetHexEvent& OnSetHexValue() const { return logic_.OnSetHexValue(); }
  void SetOnSetHexValue(TSetHexEvent handler) { logic_.SetOnSetHexValue(std::move(handler)); }
  const TGetHexEvent& OnGetHexValue() const { return logic_.OnGetHexValue(); }
  void SetOnGetHexValue(TGetHexEvent handler) { logic_.SetOnGetHexValue(std::move(handler)); }

  // Writing a value it already has does nothing; a change requests a layout.
  // A change of the range or the count does not move the current cell: the
  // same cell then stands for another address, and the editor takes that
  // address's text.
  int32_t HexColCount() const { return logic_.HexColCount(); }
  // Below 1 is refused: the value stays.
  void SetHexColCount(int32_t value);
  int32_t HexStartAdr() const { return logic_.HexStartAdr(); }
  void SetHexStartAdr(int32_t value);
  int32_t HexEndAdr() const { return logic_.HexEndAdr(); }
  void SetHexEndAdr(int32_t value);
  // Column widths and row height follow the font.
  bool AutoSizeCells() const { return logic_.AutoSizeCells(); }
  void SetAutoSizeCells(bool value);
  // With AutoSizeCells, also sets the owning window's width to fit the grid.
  // Turning it on aligns an alNone grid to alTop.
  bool AutoSizeForm() const { return logic_.AutoSizeForm(); }
  void SetAutoSizeForm(bool value);

  // The address of the current cell, unclipped: the character column names
  // the first address of the next row. Inside OnSelectCell it still names the
  // cell being left. Writing an address in HexStartAdr..HexEndAdr moves to
  // its byte cell (column, then row, each a move that OnSelectCell may
  // refuse); any other address changes nothing. A cell beyond the counts of
  // the last layout throws EInvalidGridOperation.
  int32_t Adr() const { return logic_.CellToAdr(Col(), Row()); }
  void SetAdr(int32_t value);

  bool LayoutPending() const { return logic_.LayoutPending(); }
  // The layout the next paint applies, cell sizes included with
  // AutoSizeCells, measured from the current font as the paint measures it:
  // for an owner that sizes the grid before it is first shown.
  THexLayout CellLayout() const;
  // Marks the layout for the next paint and requests a repaint.
  void RequestLayout();

  int32_t CellToAdr(int32_t ACol, int32_t ARow) const { return logic_.CellToAdr(ACol, ARow); }
  TCell AdrToCell(int32_t AAdr) const { return logic_.AdrToCell(AAdr); }
  QString GetRowChars(int32_t ARow) const { return logic_.GetRowChars(ARow); }
  void SetRowChars(int32_t ARow, const QString& text) const { logic_.SetRowChars(ARow, text); }

 protected:
  void DrawCell(TGridCanvas& canvas, int32_t ACol, int32_t ARow, const QRect& ARect, TGridDrawState AState) override;
  QString GetEditText(int32_t ACol, int32_t ARow) override;
  void SetEditText(int32_t ACol, int32_t ARow, const QString& value) override;
  int32_t GetEditLimit() override;
  void FontChanged() override;
  void PrepareToPaint(TGridCanvas& canvas) override;

  // Applies a pending layout with the canvas's text metrics.
  void UpdateLayout(const TTextMeasurer& measurer);

 private:
  void RangeChanged();
  QWidget* OwnerForm() const;

  THexGridLogic logic_;
};

}  // namespace Whexgrd
