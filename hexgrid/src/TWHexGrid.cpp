#include "TWHexGrid.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QStyle>

namespace Whexgrd {

namespace {

// Asks for a fixed-pitch face; when the font's family is not one, falls back
// to DejaVu Sans Mono (the style hint picks another monospace face where that
// is missing).
QFont FixedPitchFont(QFont font) {
  font.setStyleHint(QFont::Monospace);
  font.setFixedPitch(true);
  if (!QFontInfo(font).fixedPitch()) font.setFamily(QStringLiteral("DejaVu Sans Mono"));
  return font;
}

// The grid's font on its viewport with whole-pixel advances, as the paint's
// canvas measures it.
class TViewportMeasurer final : public TTextMeasurer {
 public:
  TViewportMeasurer(QFont font, QPaintDevice* viewport) : metrics_(WholePixels(font), viewport) {}
  int TextWidth(const QString& text) const override { return metrics_.horizontalAdvance(text); }
  int TextHeight(const QString&) const override { return metrics_.height(); }

 private:
  static QFont WholePixels(QFont font) {
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
  }

  QFontMetrics metrics_;
};

}  // namespace

TWHexGrid::TWHexGrid(QWidget* owner) : TDrawGrid(owner), logic_(this) {
  SetColCount(18);
  SetOptions(Options() | goEditing);
  setFont(FixedPitchFont(font()));
}

void TWHexGrid::SetHexColCount(int32_t value) {
  if (logic_.SetHexColCount(value)) RangeChanged();
}

void TWHexGrid::SetHexStartAdr(int32_t value) {
  if (logic_.SetHexStartAdr(value)) RangeChanged();
}

void TWHexGrid::SetHexEndAdr(int32_t value) {
  if (logic_.SetHexEndAdr(value)) RangeChanged();
}

void TWHexGrid::SetAutoSizeCells(bool value) {
  if (logic_.SetAutoSizeCells(value)) Invalidate();
}

void TWHexGrid::SetAutoSizeForm(bool value) {
  if (!logic_.SetAutoSizeForm(value)) return;
  if (value && Align() == alNone) SetAlign(alTop);
  Invalidate();
}

// The current cell now stands for another address: an editor showing the
// old address's text would write it to the new one when it leaves.
void TWHexGrid::RangeChanged() {
  Invalidate();
  InvalidateEditor();
}

void TWHexGrid::RequestLayout() {
  logic_.RequestLayout();
  Invalidate();
}

void TWHexGrid::SetAdr(int32_t value) {
  if (!logic_.InRange(value)) return;
  const TCell cell = logic_.AdrToCell(value);
  if (cell.Col != Col()) SetCol(cell.Col);
  if (cell.Row != Row()) SetRow(cell.Row);
}

QWidget* TWHexGrid::OwnerForm() const { return parentWidget() != nullptr ? window() : nullptr; }

// Runs at the start of every paint, so the whole pass draws with the new
// geometry; the layout is never applied halfway through drawing the cells.
void TWHexGrid::PrepareToPaint(TGridCanvas& canvas) { UpdateLayout(canvas); }

THexLayout TWHexGrid::CellLayout() const {
  const TViewportMeasurer measurer(font(), viewport());
  return logic_.ComputeLayout(measurer, GridLineWidth(),
                              style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this));
}

void TWHexGrid::UpdateLayout(const TTextMeasurer& measurer) {
  if (!logic_.LayoutPending()) return;
  const THexLayout layout =
      logic_.ComputeLayout(measurer, GridLineWidth(), style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this));
  SetColCount(layout.ColCount);
  if (layout.RowCount) SetRowCount(*layout.RowCount);
  if (layout.AutoSized) {
    SetDefaultColWidth(layout.ByteColWidth);
    SetColWidths(0, layout.AddressColWidth);
    if (int64_t{HexColCount()} + 1 < ColCount()) SetColWidths(HexColCount() + 1, layout.CharColWidth);
    SetDefaultRowHeight(layout.RowHeight);
  }
  if (layout.FormClientWidth) {
    if (QWidget* form = OwnerForm()) form->resize(*layout.FormClientWidth, form->height());
  }
  Invalidate();
  logic_.LayoutApplied();
}

void TWHexGrid::DrawCell(TGridCanvas& canvas, int32_t ACol, int32_t ARow, const QRect& ARect, TGridDrawState AState) {
  const QString text = logic_.CellText(ACol, ARow);
  if (!text.isEmpty()) canvas.TextRect(ARect, ARect.left() + 2, ARect.top() + 2, text);
  TDrawGrid::DrawCell(canvas, ACol, ARow, ARect, AState);
}

QString TWHexGrid::GetEditText(int32_t ACol, int32_t ARow) { return logic_.GetEditText(ACol, ARow); }

void TWHexGrid::SetEditText(int32_t ACol, int32_t ARow, const QString& value) {
  if (logic_.SetEditText(ACol, ARow, value)) Invalidate();
}

int32_t TWHexGrid::GetEditLimit() { return logic_.GetEditLimit(Col()); }

void TWHexGrid::FontChanged() {
  RequestLayout();
  TDrawGrid::FontChanged();
}

}  // namespace Whexgrd
