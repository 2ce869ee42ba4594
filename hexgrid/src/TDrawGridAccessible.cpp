/*
 * Presents a TDrawGrid to accessibility clients as a table whose cell interfaces are made only
 * when asked for. Child indexes, table positions, screen points and the focus are each turned into
 * a grid column and row, which the table's one lookup answers from its hash or with a newly
 * registered cell. Cells store no text or state: they read the grid at each call, and reach their
 * headers back through the table, so both sides share the same objects. The factory has to be
 * installed before Qt can answer a query for a grid with this table.
 */
#include "TDrawGridAccessible.h"

#include <QAccessible>
#include <QWidget>
#include <QWindow>

#include "TDrawGrid.h"

namespace Whexgrd {

namespace {

// Column in the high half, row in the low: cell (2, 5) gives 0x0000000200000005. The casts to
// unsigned stop sign extension, which for a negative row would overwrite the column bits.
// indexOfChild takes the key apart again, so the two must change together.
quint64 CellKey(int32_t col, int32_t row) { return (quint64{static_cast<uint32_t>(col)} << 32) | uint32_t(row); }

bool Inside(const TDrawGrid& grid, int32_t col, int32_t row) {
  return col >= 0 && col < grid.ColCount() && row >= 0 && row < grid.RowCount();
}

// One cell of a grid. Holds its column and row, and the grid only weakly:
// it turns invalid when the grid goes or the counts no longer hold it.
class TDrawGridCellAccessible final : public QAccessibleInterface, public QAccessibleTableCellInterface {
 public:
  TDrawGridCellAccessible(TDrawGrid* grid, int32_t col, int32_t row) : grid_(grid), col_(col), row_(row) {}

  bool isValid() const override { return grid_ && Inside(*grid_, col_, row_); }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return grid_ ? grid_->window()->windowHandle() : nullptr; }

  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  // Goes through Qt's lookup by object rather than a stored pointer, so a cell that outlives its
  // grid holds no dangling table.
  QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(grid_); }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }

  QString text(QAccessible::Text t) const override {
    if (t != QAccessible::Name || !isValid()) return {};
    return grid_->CellText(col_, row_);
  }
  void setText(QAccessible::Text, const QString&) override {}

  QRect rect() const override {
    if (!isValid()) return {};
    const QRect cell = grid_->CellRect(col_, row_);
    if (cell.isEmpty()) return {};
    // CellRect is in viewport coordinates, while accessibility wants screen ones; childAt makes
    // the opposite conversion.
    return QRect(grid_->viewport()->mapToGlobal(cell.topLeft()), cell.size());
  }

  QAccessible::Role role() const override {
    if (!isValid()) return QAccessible::Cell;
    // Rows are tested first, so a corner cell that is both in a fixed row and a fixed column
    // counts as a column header.
    if (row_ < grid_->FixedRows()) return QAccessible::ColumnHeader;
    if (col_ < grid_->FixedCols()) return QAccessible::RowHeader;
    return QAccessible::Cell;
  }

  QAccessible::State state() const override {
    QAccessible::State state;
    if (!isValid()) {
      state.invalid = true;
      return state;
    }
    state.invisible = grid_->CellRect(col_, row_).isEmpty() || !grid_->isVisible();
    state.disabled = !grid_->isEnabled();
    // Headers stop here and are never reported as selectable, focusable or editable.
    if (IsHeader()) return state;
    const TGridDrawState drawn = grid_->CellState(col_, row_);
    state.selectable = true;
    state.focusable = grid_->focusPolicy() != Qt::NoFocus;
    state.selected = drawn.testFlag(gdSelected);
    state.focused = drawn.testFlag(gdFocused);
    state.editable = grid_->Options().testFlag(goEditing);
    return state;
  }

  void* interface_cast(QAccessible::InterfaceType type) override {
    // isValid must come before IsHeader, which dereferences the grid unchecked. The cast picks the
    // right base subobject, since the caller gets only a void pointer.
    if (type == QAccessible::TableCellInterface && isValid() && !IsHeader()) {
      return static_cast<QAccessibleTableCellInterface*>(this);
    }
    return nullptr;
  }

  // QAccessibleTableCellInterface, for the cells that are not headers.
  bool isSelected() const override { return isValid() && grid_->CellState(col_, row_).testFlag(gdSelected); }
  QList<QAccessibleInterface*> columnHeaderCells() const override {
    QList<QAccessibleInterface*> headers;
    // Validity is part of the loop condition, so a cell without a grid gives an empty list and
    // FixedRows is not reached.
    for (int32_t row = 0; isValid() && row < grid_->FixedRows(); ++row) headers << Sibling(col_, row);
    return headers;
  }
  QList<QAccessibleInterface*> rowHeaderCells() const override {
    QList<QAccessibleInterface*> headers;
    for (int32_t col = 0; isValid() && col < grid_->FixedCols(); ++col) headers << Sibling(col, row_);
    return headers;
  }
  // With one fixed column, grid column 3 is table column 2; cellAt adds the offset back.
  int columnIndex() const override { return isValid() ? col_ - grid_->FixedCols() : -1; }
  int rowIndex() const override { return isValid() ? row_ - grid_->FixedRows() : -1; }
  int columnExtent() const override { return 1; }
  int rowExtent() const override { return 1; }
  QAccessibleInterface* table() const override { return parent(); }

 private:
  bool IsHeader() const { return col_ < grid_->FixedCols() || row_ < grid_->FixedRows(); }
  // Asks the table for the child instead of making one, so a header is the same object however a
  // client reaches it. Callers check isValid first, as the grid is dereferenced here.
  QAccessibleInterface* Sibling(int32_t col, int32_t row) const {
    QAccessibleInterface* table = parent();
    return table ? table->child(TDrawGridAccessible::IndexOf(*grid_, col, row)) : nullptr;
  }

  QPointer<TDrawGrid> grid_;
  const int32_t col_;
  const int32_t row_;
};

QAccessibleInterface* DrawGridFactory(const QString&, QObject* object) {
  // Subclasses of TDrawGrid match too; null for other objects leaves them to Qt's other factories.
  if (auto* grid = qobject_cast<TDrawGrid*>(object)) return new TDrawGridAccessible(grid);
  return nullptr;
}

}  // namespace

void InstallDrawGridAccessibility() {
  static const bool installed = [] {
    QAccessible::installFactory(DrawGridFactory);
    return true;
  }();
  (void)installed;
}

TDrawGridAccessible::TDrawGridAccessible(TDrawGrid* grid) : QAccessibleWidget(grid, QAccessible::Table) {}

TDrawGridAccessible::~TDrawGridAccessible() { ForgetCells(); }

TDrawGrid* TDrawGridAccessible::Grid() const { return static_cast<TDrawGrid*>(widget()); }

// With 18 columns, cell (2, 3) is child 3 * 18 + 2 = 56, and child() gets back 56 % 18 = 2 and 56
// / 18 = 3.
int TDrawGridAccessible::IndexOf(const TDrawGrid& grid, int32_t col, int32_t row) {
  return static_cast<int>(int64_t{row} * grid.ColCount() + col);
}

QAccessibleInterface* TDrawGridAccessible::Cell(int32_t col, int32_t row) const {
  TDrawGrid* grid = Grid();
  if (!Inside(*grid, col, row)) return nullptr;
  const quint64 key = CellKey(col, row);
  if (const auto found = cells_.constFind(key); found != cells_.constEnd()) {
    return QAccessible::accessibleInterface(*found);
  }
  QAccessibleInterface* cell = new TDrawGridCellAccessible(grid, col, row);
  // Registering hands the cell to Qt's cache, so only the id is kept, and the cell must be
  // released by that id, not with delete.
  cells_.insert(key, QAccessible::registerAccessibleInterface(cell));
  return cell;
}

void TDrawGridAccessible::ForgetCells() {
  for (const QAccessible::Id id : std::as_const(cells_)) QAccessible::deleteAccessibleInterface(id);
  cells_.clear();
}

int TDrawGridAccessible::childCount() const {
  const TDrawGrid* grid = Grid();
  return static_cast<int>(int64_t{grid->ColCount()} * grid->RowCount());
}

QAccessibleInterface* TDrawGridAccessible::child(int index) const {
  const TDrawGrid* grid = Grid();
  // Also guards the division below: with no columns childCount is 0, so every index is refused.
  if (index < 0 || index >= childCount()) return nullptr;
  return Cell(index % grid->ColCount(), index / grid->ColCount());
}

int TDrawGridAccessible::indexOfChild(const QAccessibleInterface* child) const {
  // Searches the cells made so far by identity; an interface that did not come from Cell is not
  // found and gives -1, as does a cell the counts have since left out.
  for (auto it = cells_.constBegin(); it != cells_.constEnd(); ++it) {
    if (QAccessible::accessibleInterface(it.value()) == child) {
      const auto col = static_cast<int32_t>(it.key() >> 32);
      const auto row = static_cast<int32_t>(it.key() & 0xFFFFFFFFu);
      return Inside(*Grid(), col, row) ? IndexOf(*Grid(), col, row) : -1;
    }
  }
  return -1;
}

QAccessibleInterface* TDrawGridAccessible::childAt(int x, int y) const {
  const TDrawGrid* grid = Grid();
  const auto [col, row] = grid->MouseCell(grid->viewport()->mapFromGlobal(QPoint(x, y)));
  return col < 0 ? nullptr : Cell(col, row);
}

QAccessibleInterface* TDrawGridAccessible::focusChild() const {
  const TDrawGrid* grid = Grid();
  return grid->hasFocus() ? Cell(grid->Col(), grid->Row()) : nullptr;
}

void* TDrawGridAccessible::interface_cast(QAccessible::InterfaceType type) {
  if (type == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
  return QAccessibleWidget::interface_cast(type);
}

QAccessibleInterface* TDrawGridAccessible::cellAt(int row, int column) const {
  const TDrawGrid* grid = Grid();
  // Checked before the offsets are added: with one fixed row, row -1 would otherwise land on a
  // header. Positions past the end are refused by Cell.
  if (row < 0 || column < 0) return nullptr;
  return Cell(grid->FixedCols() + column, grid->FixedRows() + row);
}

// Agrees with selectedCells, whose list has one entry, the current cell.
int TDrawGridAccessible::selectedCellCount() const { return 1; }

QList<QAccessibleInterface*> TDrawGridAccessible::selectedCells() const {
  const TDrawGrid* grid = Grid();
  return {Cell(grid->Col(), grid->Row())};
}

// A column's header texts, from the fixed rows down, one line each.
QString TDrawGridAccessible::columnDescription(int column) const {
  TDrawGrid* grid = Grid();
  QStringList texts;
  for (int32_t row = 0; row < grid->FixedRows(); ++row) texts << grid->CellText(grid->FixedCols() + column, row);
  return texts.join(QLatin1Char('\n'));
}

QString TDrawGridAccessible::rowDescription(int row) const {
  TDrawGrid* grid = Grid();
  QStringList texts;
  for (int32_t col = 0; col < grid->FixedCols(); ++col) texts << grid->CellText(col, grid->FixedRows() + row);
  return texts.join(QLatin1Char('\n'));
}

// Fixed columns are left out here but counted in childCount: 18 columns with one fixed make 17.
int TDrawGridAccessible::columnCount() const { return Grid()->ColCount() - Grid()->FixedCols(); }

int TDrawGridAccessible::rowCount() const { return Grid()->RowCount() - Grid()->FixedRows(); }

// The event is not read; each remembered cell is tested against the present counts. Shrinking from
// 10 rows to 4 drops cell (2, 7), while (2, 1) keeps its id.
void TDrawGridAccessible::modelChange(QAccessibleTableModelChangeEvent*) {
  // The cells keep their column and row, and turn invalid when the counts
  // leave them out; only those are let go.
  for (auto it = cells_.begin(); it != cells_.end();) {
    QAccessibleInterface* cell = QAccessible::accessibleInterface(it.value());
    if (cell && cell->isValid()) {
      ++it;
    } else {
      QAccessible::deleteAccessibleInterface(it.value());
      // erase returns the next position, so this branch must not advance the iterator itself.
      it = cells_.erase(it);
    }
  }
}

}  // namespace Whexgrd
