// What accessibility clients (screen readers, AT-SPI test clients) see of a
// TDrawGrid: a table, the way Qt presents its own item views.
//
// The table keeps the grid's accessible name and has one child per grid
// cell, fixed ones included, row by row (child ColCount * r + c is cell
// (c, r)). Cells of the fixed rows are column headers, cells of the fixed
// columns row headers; the others are the table's cells, numbered from 0
// past the fixed ones. A cell's name is the text DrawCell paints into it.
// The current cell is the selected one, and the focused one while the grid
// has the focus; the grid announces it on every move.
#pragma once

#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>
#include <cstdint>

namespace Whexgrd {

class TDrawGrid;

// Lets queryAccessibleInterface answer every TDrawGrid with a
// TDrawGridAccessible. Installed once per process; later calls do nothing.
void InstallDrawGridAccessibility();

class TDrawGridAccessible final : public QAccessibleWidget, public QAccessibleTableInterface {
 public:
  explicit TDrawGridAccessible(TDrawGrid* grid);
  ~TDrawGridAccessible() override;

  // The child index of cell (col, row).
  static int IndexOf(const TDrawGrid& grid, int32_t col, int32_t row);

  // QAccessibleInterface
  QAccessible::Role role() const override { return QAccessible::Table; }
  int childCount() const override;
  QAccessibleInterface* child(int index) const override;
  int indexOfChild(const QAccessibleInterface* child) const override;
  QAccessibleInterface* childAt(int x, int y) const override;
  QAccessibleInterface* focusChild() const override;
  void* interface_cast(QAccessible::InterfaceType type) override;

  // QAccessibleTableInterface: rows and columns past the fixed ones.
  QAccessibleInterface* caption() const override { return nullptr; }
  QAccessibleInterface* summary() const override { return nullptr; }
  QAccessibleInterface* cellAt(int row, int column) const override;
  int selectedCellCount() const override;
  QList<QAccessibleInterface*> selectedCells() const override;
  QString columnDescription(int column) const override;
  QString rowDescription(int row) const override;
  int selectedColumnCount() const override { return 0; }
  int selectedRowCount() const override { return 0; }
  int columnCount() const override;
  int rowCount() const override;
  QList<int> selectedColumns() const override { return {}; }
  QList<int> selectedRows() const override { return {}; }
  bool isColumnSelected(int) const override { return false; }
  bool isRowSelected(int) const override { return false; }
  bool selectRow(int) override { return false; }
  bool selectColumn(int) override { return false; }
  bool unselectRow(int) override { return false; }
  bool unselectColumn(int) override { return false; }
  void modelChange(QAccessibleTableModelChangeEvent* event) override;

 private:
  TDrawGrid* Grid() const;
  QAccessibleInterface* Cell(int32_t col, int32_t row) const;
  void ForgetCells();

  // The cells' interfaces made so far, by column and row (which stay
  // theirs when the counts change); the accessibility cache owns them.
  mutable QHash<quint64, QAccessible::Id> cells_;
};

}  // namespace Whexgrd
