#include "TDrawGrid.h"

#include <QAccessible>
#include <QApplication>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <algorithm>

#include "TDrawGridAccessible.h"

namespace Whexgrd {

namespace {

// Text is drawn with glyphs on whole pixels, so that it takes exactly the
// width the integer text metrics give: N characters of a fixed-pitch font
// fill N times the width of one, as the column widths assume.
QFont WholePixelFont(QFont font) {
  font.setHintingPreference(QFont::PreferFullHinting);
  return font;
}

}  // namespace

// ---- canvas ----------------------------------------------------------------

TGridCanvas::TGridCanvas(QPainter& painter) : painter_(painter), brushColor_(Qt::white), fontColor_(Qt::black) {}

void TGridCanvas::SetFont(const QFont& font) { painter_.setFont(WholePixelFont(font)); }

void TGridCanvas::FillRect(const QRect& rect) { painter_.fillRect(rect, brushColor_); }

void TGridCanvas::TextRect(const QRect& rect, int x, int y, const QString& text) {
  if (textLog_ != nullptr) textLog_->append(text);
  FillRect(rect);
  painter_.save();
  painter_.setClipRect(rect, Qt::IntersectClip);
  painter_.setPen(fontColor_);
  painter_.drawText(QPoint(x, y + painter_.fontMetrics().ascent()), text);
  painter_.restore();
}

int TGridCanvas::TextWidth(const QString& text) const { return painter_.fontMetrics().horizontalAdvance(text); }

int TGridCanvas::TextHeight(const QString&) const {
  // The font's cell height (ascent + descent), whatever the text.
  return painter_.fontMetrics().height();
}

// ---- in-place editor -------------------------------------------------------

// The grid's editor: a frameless line edit laid over the current cell. Keys
// that move between cells go to the grid; its text changes go to the grid
// through textEdited, which Qt raises for the user's edits only, never for
// setText, so the editor's own filling is not passed on.
class TInplaceEdit final : public QLineEdit {
 public:
  explicit TInplaceEdit(TDrawGrid& grid) : QLineEdit(grid.viewport()), grid_(grid) {
    setFrame(false);
    // While it shows, the editor is the grid's stop in the focus chain: Qt's
    // Tab passes over a widget that has a focus proxy (the grid, then), so
    // the proxy takes Tab focus itself.
    setFocusPolicy(Qt::StrongFocus);
    hide();
    connect(this, &QLineEdit::textEdited, this, [this](const QString& text) { grid_.EditorTextEdited(text); });
  }

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (grid_.EditorPassesKey(*event)) {
      if (!grid_.GridKey(*event)) event->ignore();
      return;
    }
    QLineEdit::keyPressEvent(event);
  }

  void focusInEvent(QFocusEvent* event) override {
    QLineEdit::focusInEvent(event);
    grid_.AnnounceCurrentCellLater();
  }

  void focusOutEvent(QFocusEvent* event) override {
    QLineEdit::focusOutEvent(event);
    if (QApplication::focusWidget() != &grid_) {
      grid_.UpdateEdit();
      grid_.Invalidate();
    }
  }

  bool focusNextPrevChild(bool next) override { return grid_.focusNextPrevChild(next); }

  void paintEvent(QPaintEvent* event) override {
    QLineEdit::paintEvent(event);
    // Frame the current cell, so it stays visible when the grid has no focus.
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Highlight));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
  }

 private:
  TDrawGrid& grid_;
};

// ---- grid ------------------------------------------------------------------

namespace {

// The first index, not below fixed, from which the cells up to count - 1 fit
// into avail pixels; count - 1 when not even that cell fits.
int32_t LastFirst(int32_t count, int32_t fixed, int64_t avail, int lineWidth,
                  const std::function<int(int32_t)>& sizeOf) {
  int32_t first = count - 1;
  int64_t used = 0;
  for (int32_t i = count - 1; i >= fixed; --i) {
    used += std::max<int64_t>(1, int64_t{sizeOf(i)} + lineWidth);
    if (used - lineWidth > avail) break;
    first = i;
  }
  return std::max(first, fixed);
}

int64_t FixedExtent(int32_t fixed, int lineWidth, const std::function<int(int32_t)>& sizeOf) {
  int64_t extent = 0;
  for (int32_t i = 0; i < fixed; ++i) extent += int64_t{sizeOf(i)} + lineWidth;
  return extent;
}

bool IsTypedText(const QKeyEvent& event) {
  return !event.text().isEmpty() && event.text().at(0).isPrint() &&
         !(event.modifiers() & (Qt::ControlModifier | Qt::AltModifier));
}

}  // namespace

TDrawGrid::TDrawGrid(QWidget* parent) : QAbstractScrollArea(parent), editor_(new TInplaceEdit(*this)) {
  setFocusPolicy(Qt::StrongFocus);
  // No frame: the fixed cells and the grid lines draw the edges.
  setFrameShape(QFrame::NoFrame);
  UpdateScrollBars();
  InstallDrawGridAccessibility();
}

TDrawGrid::~TDrawGrid() = default;

QLineEdit* TDrawGrid::InplaceEditor() const { return editor_; }

void TDrawGrid::Invalidate() { viewport()->update(); }

// ---- counts and sizes ------------------------------------------------------

void TDrawGrid::SetColCount(int32_t value) {
  value = std::max(value, fixedCols_ + 1);
  if (value == colCount_) return;
  colCount_ = value;
  colWidths_.erase(colWidths_.lower_bound(value), colWidths_.end());
  ClampCurrent();
  GeometryChanged();
  AnnounceCellsChanged();
}

void TDrawGrid::SetRowCount(int32_t value) {
  value = std::max(value, fixedRows_ + 1);
  if (value == rowCount_) return;
  rowCount_ = value;
  ClampCurrent();
  GeometryChanged();
  AnnounceCellsChanged();
}

void TDrawGrid::SetFixedCols(int32_t value) {
  fixedCols_ = std::clamp(value, 0, colCount_ - 1);
  ClampCurrent();
  GeometryChanged();
  AnnounceCellsChanged();
}

void TDrawGrid::SetFixedRows(int32_t value) {
  fixedRows_ = std::clamp(value, 0, rowCount_ - 1);
  ClampCurrent();
  GeometryChanged();
  AnnounceCellsChanged();
}

void TDrawGrid::SetDefaultColWidth(int value) {
  defaultColWidth_ = std::max(0, value);
  colWidths_.clear();
  GeometryChanged();
}

int TDrawGrid::ColWidths(int32_t col) const {
  const auto it = colWidths_.find(col);
  return it == colWidths_.end() ? defaultColWidth_ : it->second;
}

void TDrawGrid::SetColWidths(int32_t col, int value) {
  if (col < 0 || col >= colCount_) throw EInvalidGridOperation("Grid index out of range");
  colWidths_[col] = std::max(0, value);
  GeometryChanged();
}

void TDrawGrid::SetDefaultRowHeight(int value) {
  defaultRowHeight_ = std::max(0, value);
  GeometryChanged();
}

void TDrawGrid::SetGridLineWidth(int value) {
  gridLineWidth_ = std::max(0, value);
  GeometryChanged();
}

void TDrawGrid::SetDefaultDrawing(bool value) {
  defaultDrawing_ = value;
  Invalidate();
}

void TDrawGrid::GeometryChanged() {
  UpdateScrollBars();
  if (editorActive_) PlaceEditor();
  Invalidate();
}

// Keeps the current cell inside the counts. Not a move of the user's: no
// select event, and the editor takes the new cell's text without passing on
// the old one.
void TDrawGrid::ClampCurrent() {
  const int32_t col = std::clamp(col_, fixedCols_, colCount_ - 1);
  const int32_t row = std::clamp(row_, fixedRows_, rowCount_ - 1);
  if (col == col_ && row == row_) return;
  col_ = col;
  row_ = row;
  InvalidateEditor();
}

// ---- geometry --------------------------------------------------------------

std::vector<TDrawGrid::TSpan> TDrawGrid::VisibleSpans(int32_t count, int32_t fixed, int32_t first, int extent,
                                                      int lineWidth, const std::function<int(int32_t)>& sizeOf) {
  std::vector<TSpan> spans;
  int64_t start = 0;
  const auto add = [&](int32_t i) {
    const int size = sizeOf(i);
    spans.push_back({i, start, size});
    start += int64_t{size} + lineWidth;
  };
  for (int32_t i = 0; i < fixed && start < extent; ++i) add(i);
  for (int32_t i = first; i < count && start < extent; ++i) add(i);
  return spans;
}

std::vector<TDrawGrid::TSpan> TDrawGrid::VisibleCols() const {
  return VisibleSpans(colCount_, fixedCols_, leftCol_, viewport()->width(), gridLineWidth_, ColSize());
}

std::vector<TDrawGrid::TSpan> TDrawGrid::VisibleRows() const {
  return VisibleSpans(rowCount_, fixedRows_, topRow_, viewport()->height(), gridLineWidth_, RowSize());
}

std::function<int(int32_t)> TDrawGrid::ColSize() const {
  return [this](int32_t col) { return ColWidths(col); };
}

std::function<int(int32_t)> TDrawGrid::RowSize() const {
  return [this](int32_t) { return defaultRowHeight_; };
}

// The first scrolling column (row) from which column (row) last is whole in
// the viewport, or last itself when it is wider than the viewport.
int32_t TDrawGrid::FirstColShowing(int32_t last) const {
  const int64_t avail = viewport()->width() - FixedExtent(fixedCols_, gridLineWidth_, ColSize());
  return LastFirst(last + 1, fixedCols_, avail, gridLineWidth_, ColSize());
}

int32_t TDrawGrid::FirstRowShowing(int32_t last) const {
  const int64_t avail = viewport()->height() - FixedExtent(fixedRows_, gridLineWidth_, RowSize());
  return LastFirst(last + 1, fixedRows_, avail, gridLineWidth_, RowSize());
}

QRect TDrawGrid::SpanRect(const TSpan& col, const TSpan& row) const {
  // Spans start inside the viewport; only their far ends need clipping.
  const int64_t width = std::min<int64_t>(col.Size, viewport()->width() - col.Start);
  const int64_t height = std::min<int64_t>(row.Size, viewport()->height() - row.Start);
  return QRect(static_cast<int>(col.Start), static_cast<int>(row.Start), static_cast<int>(width),
               static_cast<int>(height));
}

QRect TDrawGrid::CellRect(int32_t ACol, int32_t ARow) const {
  const auto cols = VisibleCols();
  const auto rows = VisibleRows();
  const auto col = std::find_if(cols.begin(), cols.end(), [&](const TSpan& s) { return s.Index == ACol; });
  const auto row = std::find_if(rows.begin(), rows.end(), [&](const TSpan& s) { return s.Index == ARow; });
  if (col == cols.end() || row == rows.end()) return {};
  return SpanRect(*col, *row);
}

std::pair<int32_t, int32_t> TDrawGrid::MouseCell(const QPoint& point) const {
  // A grid line belongs to the cell left of or above it.
  const auto find = [this](const std::vector<TSpan>& spans, int at) {
    for (const TSpan& s : spans) {
      if (at >= s.Start && at < s.Start + s.Size + gridLineWidth_) return s.Index;
    }
    return int32_t{-1};
  };
  const int32_t col = find(VisibleCols(), point.x());
  const int32_t row = find(VisibleRows(), point.y());
  if (col < 0 || row < 0) return {-1, -1};
  return {col, row};
}

int32_t TDrawGrid::VisibleRowCount() const {
  const int64_t step = int64_t{defaultRowHeight_} + gridLineWidth_;
  const int64_t avail = viewport()->height() - int64_t{fixedRows_} * step;
  return static_cast<int32_t>(std::clamp<int64_t>(avail / std::max<int64_t>(step, 1), 1, rowCount_));
}

// Scroll bars count whole columns and rows past the fixed ones. Qt shows or
// hides them later, from the event loop; the viewport's resize then comes
// back here through resizeEvent.
void TDrawGrid::UpdateScrollBars() {
  const int32_t maxLeft = FirstColShowing(colCount_ - 1);
  const int32_t maxTop = FirstRowShowing(rowCount_ - 1);
  leftCol_ = std::clamp(leftCol_, fixedCols_, maxLeft);
  topRow_ = std::clamp(topRow_, fixedRows_, maxTop);
  horizontalScrollBar()->setRange(0, maxLeft - fixedCols_);
  horizontalScrollBar()->setPageStep(std::max(1, static_cast<int>(VisibleCols().size()) - fixedCols_ - 1));
  horizontalScrollBar()->setValue(leftCol_ - fixedCols_);
  verticalScrollBar()->setRange(0, maxTop - fixedRows_);
  verticalScrollBar()->setPageStep(VisibleRowCount());
  verticalScrollBar()->setValue(topRow_ - fixedRows_);
}

void TDrawGrid::ScrollToCurrent() {
  horizontalScrollBar()->setValue(std::clamp(leftCol_, FirstColShowing(col_), col_) - fixedCols_);
  verticalScrollBar()->setValue(std::clamp(topRow_, FirstRowShowing(row_), row_) - fixedRows_);
}

void TDrawGrid::scrollContentsBy(int, int) {
  leftCol_ = fixedCols_ + horizontalScrollBar()->value();
  topRow_ = fixedRows_ + verticalScrollBar()->value();
  if (editorActive_) PlaceEditor();
  Invalidate();
}

void TDrawGrid::resizeEvent(QResizeEvent*) { GeometryChanged(); }

// ---- alignment in the parent ----------------------------------------------

void TDrawGrid::SetAlign(TAlign value) {
  if (value == align_) return;
  align_ = value;
  if (QWidget* parent = parentWidget()) {
    parent->removeEventFilter(this);
    if (align_ != alNone) parent->installEventFilter(this);
  }
  ApplyAlign();
}

void TDrawGrid::ApplyAlign() {
  QWidget* parent = parentWidget();
  if (align_ == alNone || parent == nullptr || parent->layout() != nullptr) return;
  const QRect area = parent->contentsRect();
  const QSize size = this->size();
  switch (align_) {
    case alTop:
      setGeometry(area.left(), area.top(), area.width(), size.height());
      break;
    case alBottom:
      setGeometry(area.left(), area.bottom() + 1 - size.height(), area.width(), size.height());
      break;
    case alLeft:
      setGeometry(area.left(), area.top(), size.width(), area.height());
      break;
    case alRight:
      setGeometry(area.right() + 1 - size.width(), area.top(), size.width(), area.height());
      break;
    case alClient:
      setGeometry(area);
      break;
    case alNone:
      break;
  }
}

bool TDrawGrid::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) ApplyAlign();
  return QAbstractScrollArea::eventFilter(watched, event);
}

// ---- the current cell ------------------------------------------------------

void TDrawGrid::SetCol(int32_t value) { FocusCell(value, row_); }
void TDrawGrid::SetRow(int32_t value) { FocusCell(col_, value); }

void TDrawGrid::FocusCell(int32_t col, int32_t row) {
  if (col < fixedCols_ || col >= colCount_ || row < fixedRows_ || row >= rowCount_) {
    throw EInvalidGridOperation("Grid index out of range");
  }
  if (col != col_ || row != row_) MoveCurrent(col, row);
}

void TDrawGrid::MoveCurrent(int32_t col, int32_t row) {
  // The handler sees the old cell still current and may refuse.
  if (!SelectCell(col, row)) return;
  FinishEdit();
  col_ = col;
  row_ = row;
  if (!(options_ & goAlwaysShowEditor)) editorMode_ = false;
  ScrollToCurrent();
  UpdateEdit();
  Invalidate();
  AnnounceCurrentCell();
}

void TDrawGrid::AnnounceCurrentCell() {
  if (!QAccessible::isActive() || !hasFocus()) return;
  QAccessibleEvent event(this, QAccessible::Focus);
  event.setChild(TDrawGridAccessible::IndexOf(*this, col_, row_));
  QAccessible::updateAccessibility(&event);
}

void TDrawGrid::AnnounceCellsChanged() {
  if (!QAccessible::isActive()) return;
  QAccessibleTableModelChangeEvent event(this, QAccessibleTableModelChangeEvent::ModelReset);
  QAccessible::updateAccessibility(&event);
}

bool TDrawGrid::SelectCell(int32_t ACol, int32_t ARow) {
  bool canSelect = true;
  if (onSelectCell_) {
    const TSelectCellEvent handler = onSelectCell_;
    handler(this, ACol, ARow, canSelect);
  }
  return canSelect;
}

// ---- the in-place editor ---------------------------------------------------

QString TDrawGrid::GetEditText(int32_t, int32_t) { return {}; }
void TDrawGrid::SetEditText(int32_t, int32_t, const QString&) {}
int32_t TDrawGrid::GetEditLimit() { return 0; }

void TDrawGrid::SetOptions(TGridOptions value) {
  options_ = value;
  if (options_ & goAlwaysShowEditor) editorMode_ = true;
  UpdateEdit();
  Invalidate();
}

void TDrawGrid::SetEditorMode(bool value) {
  editorMode_ = value;
  UpdateEdit();
  Invalidate();
}

// hasFocus() follows the focus proxy: the grid counts as focused while its
// editor has the focus.
bool TDrawGrid::CanEditShow() const {
  return (options_ & goEditing) && editorMode_ && ((options_ & goAlwaysShowEditor) || hasFocus());
}

// Brings the editor to the current cell, or takes it away, as the options,
// the editor mode and the focus ask.
void TDrawGrid::UpdateEdit() {
  if (!CanEditShow()) {
    FinishEdit();
    HideEditor();
    return;
  }
  if (!editorActive_ || editorCol_ != col_ || editorRow_ != row_) {
    FinishEdit();
    FillEditor();
  }
  PlaceEditor();
}

void TDrawGrid::FillEditor() {
  editorCol_ = col_;
  editorRow_ = row_;
  const int32_t limit = GetEditLimit();
  editor_->setMaxLength(limit > 0 ? limit : 32767);
  editor_->setText(GetEditText(col_, row_));
  editor_->selectAll();
  editorActive_ = true;
}

// The editor leaves its cell: its final text is passed once more.
void TDrawGrid::FinishEdit() {
  if (!editorActive_) return;
  editorActive_ = false;
  SetEditText(editorCol_, editorRow_, editor_->text());
}

void TDrawGrid::InvalidateEditor() {
  editorActive_ = false;
  UpdateEdit();
}

// While the editor shows, it is the grid's focus proxy: focus given to the
// grid goes straight to it, and the grid counts as focused while it has it.
void TDrawGrid::PlaceEditor() {
  const QRect rect = CellRect(editorCol_, editorRow_);
  if (rect.isEmpty()) {
    HideEditor();
    return;
  }
  const bool gridHadFocus = QApplication::focusWidget() == this;
  editor_->setGeometry(rect);
  editor_->show();
  setFocusProxy(editor_);
  if (gridHadFocus) editor_->setFocus();
}

void TDrawGrid::HideEditor() {
  const bool editorHadFocus = editor_->hasFocus();
  setFocusProxy(nullptr);
  if (editorHadFocus) setFocus();
  editor_->hide();
}

void TDrawGrid::EditorTextEdited(const QString& text) {
  if (editorActive_) SetEditText(editorCol_, editorRow_, text);
}

// ---- keys, mouse and focus -------------------------------------------------

// Keys the editor hands to the grid. With goAlwaysShowEditor, Left and Home
// leave the editor when its caret stands at the start (or all is selected),
// Right and End when it stands at the end.
bool TDrawGrid::EditorPassesKey(const QKeyEvent& event) const {
  const int length = static_cast<int>(editor_->text().size());
  const int start = editor_->hasSelectedText() ? editor_->selectionStart() : editor_->cursorPosition();
  const int end = editor_->hasSelectedText() ? editor_->selectionEnd() : start;
  const bool forward = options_ & goAlwaysShowEditor;
  switch (event.key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
      return true;
    case Qt::Key_Left:
    case Qt::Key_Home:
      return forward && start == 0 && (end == 0 || end == length);
    case Qt::Key_Right:
    case Qt::Key_End:
      return forward && (start == 0 || end == start) && end == length;
    default:
      return false;
  }
}

// The cell a navigation key leads to; false for other keys.
bool TDrawGrid::NavigationTarget(const QKeyEvent& event, int32_t& col, int32_t& row) const {
  const bool ctrl = event.modifiers() & Qt::ControlModifier;
  const bool backtab =
      event.key() == Qt::Key_Backtab || (event.key() == Qt::Key_Tab && (event.modifiers() & Qt::ShiftModifier));
  const int32_t firstCol = fixedCols_, lastCol = colCount_ - 1;
  const int32_t firstRow = fixedRows_, lastRow = rowCount_ - 1;
  const int64_t page = VisibleRowCount();
  col = col_;
  row = row_;
  if ((event.key() == Qt::Key_Tab || backtab) && (!(options_ & goTabs) || ctrl)) return false;
  if (backtab) {
    if (col_ > firstCol) {
      col = col_ - 1;
    } else if (row_ > firstRow) {
      col = lastCol;
      row = row_ - 1;
    }
    return true;
  }
  switch (event.key()) {
    case Qt::Key_Up:
      row = std::max(firstRow, row_ - 1);
      return true;
    case Qt::Key_Down:
      row = std::min(lastRow, row_ + 1);
      return true;
    case Qt::Key_Left:
      col = std::max(firstCol, col_ - 1);
      return true;
    case Qt::Key_Right:
      col = std::min(lastCol, col_ + 1);
      return true;
    case Qt::Key_PageUp:
      row = static_cast<int32_t>(std::max<int64_t>(firstRow, row_ - page));
      return true;
    case Qt::Key_PageDown:
      row = static_cast<int32_t>(std::min<int64_t>(lastRow, row_ + page));
      return true;
    case Qt::Key_Home:
      col = firstCol;
      if (ctrl) row = firstRow;
      return true;
    case Qt::Key_End:
      col = lastCol;
      if (ctrl) row = lastRow;
      return true;
    case Qt::Key_Tab:
      if (col_ < lastCol) {
        col = col_ + 1;
      } else if (row_ < lastRow) {
        col = firstCol;
        row = row_ + 1;
      }
      return true;
    default:
      return false;
  }
}

// The grid's own keys; false when the key is not one of them.
bool TDrawGrid::GridKey(const QKeyEvent& event) {
  int32_t col, row;
  if (NavigationTarget(event, col, row)) {
    if (col != col_ || row != row_) MoveCurrent(col, row);
    return true;
  }
  const bool editing = options_ & goEditing;
  const bool alwaysShow = options_ & goAlwaysShowEditor;
  switch (event.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (!editing || alwaysShow) return false;
      SetEditorMode(!editorMode_);
      return true;
    case Qt::Key_F2:
      if (!editing) return false;
      SetEditorMode(true);
      return true;
    case Qt::Key_Escape:
      if (!editorMode_ || alwaysShow) return false;
      SetEditorMode(false);
      return true;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      // Ctrl+Tab leaves a grid whose Tab moves between cells.
      return FocusNeighbour(!(event.key() == Qt::Key_Backtab || (event.modifiers() & Qt::ShiftModifier)));
    default:
      return false;
  }
}

void TDrawGrid::keyPressEvent(QKeyEvent* event) {
  if (GridKey(*event)) return;
  // Typing starts an edit: the editor comes with the cell's text selected,
  // and the typed key replaces it.
  if ((options_ & goEditing) && IsTypedText(*event)) {
    SetEditorMode(true);
    if (!editor_->isHidden()) {
      editor_->setFocus();
      QCoreApplication::sendEvent(editor_, event);
      return;
    }
  }
  QAbstractScrollArea::keyPressEvent(event);
}

void TDrawGrid::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QAbstractScrollArea::mousePressEvent(event);
    return;
  }
  setFocus(Qt::MouseFocusReason);
  const auto [col, row] = MouseCell(event->position().toPoint());
  if (col < fixedCols_ || row < fixedRows_) return;
  if (col == col_ && row == row_) {
    // A click on the current cell starts an edit.
    if (options_ & goEditing) SetEditorMode(true);
  } else {
    MoveCurrent(col, row);
  }
}

void TDrawGrid::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  UpdateEdit();
  Invalidate();
  AnnounceCurrentCellLater();
}

// After the focus event of the widget that took the focus (the grid or its
// editor), so that a screen reader ends up on the cell.
void TDrawGrid::AnnounceCurrentCellLater() {
  QMetaObject::invokeMethod(
      this, [this] { AnnounceCurrentCell(); }, Qt::QueuedConnection);
}

void TDrawGrid::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  if (QApplication::focusWidget() != editor_) UpdateEdit();
  Invalidate();
}

bool TDrawGrid::focusNextPrevChild(bool next) {
  if (options_ & goTabs) return false;  // Tab is a key of the grid's
  return FocusNeighbour(next);
}

// Gives the focus to the next (or previous) widget of the window's tab chain
// outside this grid; the chain is walked from the grid, not from its editor.
bool TDrawGrid::FocusNeighbour(bool next) {
  QWidget* widget = this;
  for (;;) {
    widget = next ? widget->nextInFocusChain() : widget->previousInFocusChain();
    if (widget == this) return false;
    if (isAncestorOf(widget) || widget->window() != window()) continue;
    if ((widget->focusPolicy() & Qt::TabFocus) && widget->isVisible() && widget->isEnabled()) {
      widget->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
      return true;
    }
  }
}

void TDrawGrid::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange) FontChanged();
  QAbstractScrollArea::changeEvent(event);
}

void TDrawGrid::FontChanged() {
  editor_->setFont(WholePixelFont(font()));
  Invalidate();
}

// ---- painting --------------------------------------------------------------

void TDrawGrid::PrepareToPaint(TGridCanvas&) {}

void TDrawGrid::DrawCell(TGridCanvas& canvas, int32_t ACol, int32_t ARow, const QRect& ARect, TGridDrawState AState) {
  if (onDrawCell_) {
    const TDrawCellEvent handler = onDrawCell_;
    handler(this, canvas, ACol, ARow, ARect, AState);
  }
}

void TDrawGrid::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  TGridCanvas canvas(painter);
  canvas.SetFont(font());
  PrepareToPaint(canvas);
  painter.fillRect(viewport()->rect(), palette().color(QPalette::Base));
  const auto cols = VisibleCols();
  const auto rows = VisibleRows();
  for (const TSpan& row : rows) {
    for (const TSpan& col : cols) PaintCell(canvas, col, row);
  }
  PaintLines(painter, cols, rows);
}

void TDrawGrid::PaintCell(TGridCanvas& canvas, const TSpan& col, const TSpan& row) {
  const int32_t c = col.Index;
  const int32_t r = row.Index;
  const bool underEditor = editorActive_ && !editor_->isHidden() && c == editorCol_ && r == editorRow_;
  if (underEditor) return;

  const QRect rect = SpanRect(col, row);
  const TGridDrawState state = CellState(c, r);
  const bool fixed = state & gdFixed;
  const QPalette& colours = palette();
  if (defaultDrawing_) {
    canvas.SetFont(font());
    if ((state & gdSelected) && (!(state & gdFocused) || (options_ & goDrawFocusSelected))) {
      canvas.SetBrushColor(colours.color(QPalette::Highlight));
      canvas.SetFontColor(colours.color(QPalette::HighlightedText));
    } else {
      canvas.SetBrushColor(colours.color(fixed ? QPalette::Button : QPalette::Base));
      canvas.SetFontColor(colours.color(fixed ? QPalette::ButtonText : QPalette::Text));
    }
    canvas.FillRect(rect);
  }
  DrawCell(canvas, c, r, rect, state);
  if (!defaultDrawing_) return;

  QPainter& painter = canvas.Painter();
  if (fixed) {
    // A raised edge: light above and left, dark below and right.
    painter.setPen(colours.color(QPalette::Light));
    painter.drawLine(rect.topLeft(), rect.topRight());
    painter.drawLine(rect.topLeft(), rect.bottomLeft());
    painter.setPen(colours.color(QPalette::Mid));
    painter.drawLine(rect.bottomLeft(), rect.bottomRight());
    painter.drawLine(rect.topRight(), rect.bottomRight());
  } else if (state & gdFocused) {
    QStyleOptionFocusRect option;
    option.initFrom(this);
    option.rect = rect;
    option.backgroundColor = canvas.BrushColor();
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
  }
}

TGridDrawState TDrawGrid::CellState(int32_t ACol, int32_t ARow) const {
  TGridDrawState state;
  if (ACol < fixedCols_ || ARow < fixedRows_) state |= gdFixed;
  if (ACol == col_ && ARow == row_) {
    state |= gdSelected;
    if (hasFocus()) state |= gdFocused;
  }
  return state;
}

// The cell is drawn with the font and colours the painting loop would give
// it, into an image that only its texts are taken from.
QString TDrawGrid::CellText(int32_t ACol, int32_t ARow) {
  if (ACol < 0 || ACol >= colCount_ || ARow < 0 || ARow >= rowCount_) return {};
  QImage image(1, 1, QImage::Format_RGB32);
  QPainter painter(&image);
  TGridCanvas canvas(painter);
  canvas.SetFont(font());
  QStringList texts;
  canvas.LogTextsTo(&texts);
  DrawCell(canvas, ACol, ARow, QRect(0, 0, ColWidths(ACol), defaultRowHeight_), CellState(ACol, ARow));
  return texts.join(QString());
}

void TDrawGrid::PaintLines(QPainter& painter, const std::vector<TSpan>& cols, const std::vector<TSpan>& rows) const {
  if (gridLineWidth_ == 0 || cols.empty() || rows.empty()) return;
  const QColor colour = palette().color(QPalette::Mid);
  const int right =
      static_cast<int>(std::min<int64_t>(cols.back().Start + cols.back().Size + gridLineWidth_, viewport()->width()));
  const int bottom =
      static_cast<int>(std::min<int64_t>(rows.back().Start + rows.back().Size + gridLineWidth_, viewport()->height()));
  for (const TSpan& col : cols) {
    const int64_t x = col.Start + col.Size;
    if (x < right) painter.fillRect(QRect(static_cast<int>(x), 0, gridLineWidth_, bottom), colour);
  }
  for (const TSpan& row : rows) {
    const int64_t y = row.Start + row.Size;
    if (y < bottom) painter.fillRect(QRect(0, static_cast<int>(y), right, gridLineWidth_), colour);
  }
}

}  // namespace Whexgrd
