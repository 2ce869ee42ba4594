// TDrawGrid: a small owner-draw grid over QAbstractScrollArea.
//
// Columns and rows of cells, the first FixedCols columns and FixedRows rows
// fixed (they do not scroll and cannot become current); one current cell,
// moved by the arrow keys, Home/End, PgUp/PgDn and mouse clicks (and Tab
// with goTabs), each move announced through OnSelectCell before it happens;
// a painting loop that prepares a canvas per cell and calls DrawCell; and an
// in-place editor (a QLineEdit) that exchanges text with the grid through
// GetEditText, GetEditLimit and SetEditText. Scrolling is by whole columns
// and rows.
//
// Screen readers see the grid as a table (TDrawGridAccessible.h): one cell
// per grid cell with the text DrawCell paints into it, the fixed row and
// column as headers, the current cell focused and announced on every move.
//
// The editor passes every change the user makes to its text to SetEditText
// at once, and its final text once more when it leaves its cell. Its own
// filling with a cell's text is not passed. A model/view table cannot give
// this: its editor commits on its own schedule.
#pragma once

#include <QAbstractScrollArea>
#include <QColor>
#include <QFlags>
#include <QFont>
#include <QRect>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <map>
#include <stdexcept>
#include <utility>
#include <vector>

#include "TextMeasurer.h"

class QPainter;
class QLineEdit;

namespace Whexgrd {

enum TGridOption : unsigned {
  goEditing = 0x1,            // cells may be edited in the in-place editor
  goAlwaysShowEditor = 0x2,   // in editor mode the editor shows without the focus, and stays on moves
  goDrawFocusSelected = 0x4,  // the focused current cell is drawn highlighted too
  goTabs = 0x8,               // Tab and Shift+Tab move between cells (Ctrl+Tab leaves the grid);
                              // without it they move the focus to the next or previous control
};
Q_DECLARE_FLAGS(TGridOptions, TGridOption)

enum TGridDrawStateFlag : unsigned {
  gdSelected = 0x1,  // the current cell
  gdFocused = 0x2,   // the current cell of a grid that has the focus
  gdFixed = 0x4,     // a fixed cell
};
Q_DECLARE_FLAGS(TGridDrawState, TGridDrawStateFlag)

// Where a control places itself in its parent. Only acts when the parent has
// no QLayout; alNone leaves the geometry to the owner.
enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

// Writing Col or Row with a cell outside the grid or a fixed cell.
class EInvalidGridOperation : public std::out_of_range {
 public:
  using std::out_of_range::out_of_range;
};

// What a cell is drawn with: a painter with a font, a brush colour for
// backgrounds and a font colour for text. Also the text-measuring service.
class TGridCanvas final : public TTextMeasurer {
 public:
  explicit TGridCanvas(QPainter& painter);

  QPainter& Painter() { return painter_; }
  void SetFont(const QFont& font);
  QColor BrushColor() const { return brushColor_; }
  void SetBrushColor(const QColor& color) { brushColor_ = color; }
  QColor FontColor() const { return fontColor_; }
  void SetFontColor(const QColor& color) { fontColor_ = color; }

  // Every text drawn from now on is also appended to log (null: none).
  void LogTextsTo(QStringList* log) { textLog_ = log; }

  void FillRect(const QRect& rect);
  // Fills rect with the brush colour and draws text with its top-left corner
  // at (x, y), clipped to rect.
  void TextRect(const QRect& rect, int x, int y, const QString& text);

  int TextWidth(const QString& text) const override;
  int TextHeight(const QString& text) const override;

 private:
  QPainter& painter_;
  QColor brushColor_;
  QColor fontColor_;
  QStringList* textLog_ = nullptr;
};

class TInplaceEdit;

class TDrawGrid : public QAbstractScrollArea {
  Q_OBJECT

 public:
  using TSelectCellEvent = std::function<void(TDrawGrid* Sender, int32_t ACol, int32_t ARow, bool& CanSelect)>;
  using TDrawCellEvent = std::function<void(TDrawGrid* Sender, TGridCanvas& Canvas, int32_t ACol, int32_t ARow,
                                            const QRect& Rect, TGridDrawState State)>;

  explicit TDrawGrid(QWidget* parent = nullptr);
  ~TDrawGrid() override;

  // Counts include the fixed columns and rows. A grid always keeps at least
  // one column and row that is not fixed; smaller values are raised to that.
  // Shrinking keeps the current cell inside, without a select event.
  int32_t ColCount() const { return colCount_; }
  void SetColCount(int32_t value);
  int32_t RowCount() const { return rowCount_; }
  void SetRowCount(int32_t value);
  int32_t FixedCols() const { return fixedCols_; }
  void SetFixedCols(int32_t value);
  int32_t FixedRows() const { return fixedRows_; }
  void SetFixedRows(int32_t value);

  // The current cell. Writing moves to the cell as a click does: OnSelectCell
  // is raised while the old cell is still current and may refuse the move.
  // A fixed cell or one outside the counts throws EInvalidGridOperation.
  int32_t Col() const { return col_; }
  void SetCol(int32_t value);
  int32_t Row() const { return row_; }
  void SetRow(int32_t value);

  // Pixel sizes. Writing DefaultColWidth discards the widths set per column.
  int DefaultColWidth() const { return defaultColWidth_; }
  void SetDefaultColWidth(int value);
  int ColWidths(int32_t col) const;
  void SetColWidths(int32_t col, int value);
  int DefaultRowHeight() const { return defaultRowHeight_; }
  void SetDefaultRowHeight(int value);
  int GridLineWidth() const { return gridLineWidth_; }
  void SetGridLineWidth(int value);

  // First column and row shown right of and below the fixed ones.
  int32_t LeftCol() const { return leftCol_; }
  int32_t TopRow() const { return topRow_; }

  // A new grid has no option: Tab leaves it. Setting goAlwaysShowEditor
  // turns EditorMode on.
  TGridOptions Options() const { return options_; }
  void SetOptions(TGridOptions value);
  // The editor shows on the current cell when goEditing is set, EditorMode is
  // on and either goAlwaysShowEditor is set or the grid has the focus.
  // Without goAlwaysShowEditor a move turns EditorMode off; Enter toggles it,
  // F2, a click on the current cell or typing turns it on, Escape off.
  bool EditorMode() const { return editorMode_; }
  void SetEditorMode(bool value);
  // Off: cells are not filled and no focus frame is drawn; only DrawCell draws.
  bool DefaultDrawing() const { return defaultDrawing_; }
  void SetDefaultDrawing(bool value);

  TAlign Align() const { return align_; }
  void SetAlign(TAlign value);

  const TSelectCellEvent& OnSelectCell() const { return onSelectCell_; }
  void SetOnSelectCell(TSelectCellEvent handler) { onSelectCell_ = std::move(handler); }
  const TDrawCellEvent& OnDrawCell() const { return onDrawCell_; }
  void SetOnDrawCell(TDrawCellEvent handler) { onDrawCell_ = std::move(handler); }

  // Requests a repaint of the whole grid.
  void Invalidate();

  // The visible part of a cell in viewport coordinates; empty when the cell
  // is scrolled out of view.
  QRect CellRect(int32_t ACol, int32_t ARow) const;
  // The cell at a point of the viewport; {-1, -1} when there is none.
  std::pair<int32_t, int32_t> MouseCell(const QPoint& point) const;

  QLineEdit* InplaceEditor() const;

  // The text DrawCell paints into a cell, all its texts run together; empty
  // for a cell outside the counts. Drawn off screen, so it may raise the
  // draw events.
  QString CellText(int32_t ACol, int32_t ARow);
  // The states a cell is drawn with.
  TGridDrawState CellState(int32_t ACol, int32_t ARow) const;

 protected:
  // Draws a cell on a canvas prepared by the painting loop; raises OnDrawCell.
  virtual void DrawCell(TGridCanvas& canvas, int32_t ACol, int32_t ARow, const QRect& ARect, TGridDrawState AState);
  // Raises OnSelectCell; false refuses the move.
  virtual bool SelectCell(int32_t ACol, int32_t ARow);
  // The in-place editor's text exchange. The base has no text and no limit.
  virtual QString GetEditText(int32_t ACol, int32_t ARow);
  virtual void SetEditText(int32_t ACol, int32_t ARow, const QString& value);
  // The most characters the editor accepts; 0 for no limit.
  virtual int32_t GetEditLimit();
  // Called after the grid's font changed; gives the editor the new font.
  virtual void FontChanged();
  // Called at the start of every paint, with the canvas in the grid's font,
  // before any cell is placed or drawn.
  virtual void PrepareToPaint(TGridCanvas& canvas);

  // Fills the editor again from the current cell, without passing its text.
  void InvalidateEditor();

  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool focusNextPrevChild(bool next) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class TInplaceEdit;

  // A visible column or row: its index, start and size in pixels.
  struct TSpan {
    int32_t Index;
    int64_t Start;
    int Size;
  };

  std::vector<TSpan> VisibleCols() const;
  std::vector<TSpan> VisibleRows() const;
  std::function<int(int32_t)> ColSize() const;
  std::function<int(int32_t)> RowSize() const;
  int32_t FirstColShowing(int32_t last) const;
  int32_t FirstRowShowing(int32_t last) const;
  static std::vector<TSpan> VisibleSpans(int32_t count, int32_t fixed, int32_t first, int extent, int lineWidth,
                                         const std::function<int(int32_t)>& sizeOf);
  QRect SpanRect(const TSpan& col, const TSpan& row) const;
  int32_t VisibleRowCount() const;

  void FocusCell(int32_t col, int32_t row);
  // Tells accessibility clients which cell is current, when the grid has
  // the focus; and that the cells were renumbered.
  void AnnounceCurrentCell();
  void AnnounceCurrentCellLater();
  void AnnounceCellsChanged();
  void MoveCurrent(int32_t col, int32_t row);
  void ClampCurrent();
  void GeometryChanged();
  void ScrollToCurrent();
  void UpdateScrollBars();
  void ApplyAlign();

  bool CanEditShow() const;
  void UpdateEdit();
  void FillEditor();
  void FinishEdit();
  void PlaceEditor();
  void HideEditor();
  void EditorTextEdited(const QString& text);
  bool EditorPassesKey(const QKeyEvent& event) const;
  bool GridKey(const QKeyEvent& event);
  bool NavigationTarget(const QKeyEvent& event, int32_t& col, int32_t& row) const;
  bool FocusNeighbour(bool next);

  void PaintCell(TGridCanvas& canvas, const TSpan& col, const TSpan& row);
  void PaintLines(QPainter& painter, const std::vector<TSpan>& cols, const std::vector<TSpan>& rows) const;

  int32_t colCount_ = 5;
  int32_t rowCount_ = 5;
  int32_t fixedCols_ = 1;
  int32_t fixedRows_ = 1;
  int32_t col_ = 1;
  int32_t row_ = 1;
  int32_t leftCol_ = 1;
  int32_t topRow_ = 1;
  int defaultColWidth_ = 64;
  int defaultRowHeight_ = 24;
  int gridLineWidth_ = 1;
  std::map<int32_t, int> colWidths_;  // only the widths set per column
  TGridOptions options_;
  bool editorMode_ = false;
  bool defaultDrawing_ = true;
  TAlign align_ = alNone;
  TSelectCellEvent onSelectCell_;
  TDrawCellEvent onDrawCell_;

  TInplaceEdit* editor_;
  bool editorActive_ = false;  // the editor holds the text of editorCol_, editorRow_
  int32_t editorCol_ = -1;
  int32_t editorRow_ = -1;
};

}  // namespace Whexgrd

Q_DECLARE_OPERATORS_FOR_FLAGS(Whexgrd::TGridOptions)
Q_DECLARE_OPERATORS_FOR_FLAGS(Whexgrd::TGridDrawState)
