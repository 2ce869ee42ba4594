// The grids as accessibility clients see them: a table with the grid's name,
// its fixed row and column as headers, each cell named by the text painted
// into it, and the current cell focused and announced as it moves.
#include <QAccessible>
#include <QLineEdit>
#include <QtTest>
#include <array>
#include <cstdint>
#include <memory>

#include "AccessibleEvents.h"
#include "TWHexGrid.h"

using namespace Whexgrd;

namespace {

// qFatal ends the process, so callers can dereference the result without a null check of their
// own.
QAccessibleInterface* Accessible(QObject* object) {
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(object);
  if (!accessible) qFatal("no accessible interface");
  return accessible;
}

// Takes row before column, counted in the table without the fixed cells, so 0, 0 is the first
// byte. A missing cell yields "(none)", which keeps it distinct from a cell that exists with an
// empty name.
QString CellName(QObject* grid, int row, int column) {
  QAccessibleInterface* cell = Accessible(grid)->tableInterface()->cellAt(row, column);
  return cell ? cell->text(QAccessible::Name) : QStringLiteral("(none)");
}

}  // namespace

// Two numberings meet in these tests: cellAt, rowIndex and columnIndex leave out the fixed row and
// column, while child indexes count them. Addresses map to cells by division: with four bytes a
// row, address 6 is row 1, column 2.
class TDrawGridAccessibleTest : public QObject {
  Q_OBJECT

 private:
  // Owns the widgets; grid_ and before_ point at its children and are deleted with it.
  std::unique_ptr<QWidget> form_;
  TWHexGrid* grid_ = nullptr;
  QLineEdit* before_ = nullptr;
  // Addresses 0 to 9, four a row: rows 0, 4 and 8, the last one half full.
  static constexpr std::array<uint8_t, 10> Memory = {0x41, 0x42, 0x01, 0xFF, 0x00, 0x7E, 0x20, 0x2E, 0x10, 0x99};
  // The bytes the grid reads and writes. A test may change them, so cleanup copies Memory back
  // before the next one.
  std::array<uint8_t, 10> memory_ = Memory;

  // The grid and, before it in the tab order, an edit that has the focus.
  void ShowHexGrid() {
    form_ = std::make_unique<QWidget>();
    form_->resize(300, 200);
    // Created before the grid so that it comes first in the tab order and takes the focus when the
    // window is activated. Tests that need an unfocused grid rely on this.
    before_ = new QLineEdit(form_.get());
    grid_ = new TWHexGrid(form_.get());
    grid_->setAccessibleName(QStringLiteral("Memory"));
    // The grid asks for a byte when it needs one, so a change in memory_ shows without telling the
    // grid. at() throws for an address outside the ten bytes.
    grid_->SetOnGetHexValue([this](TWHexGrid*, int32_t adr, uint8_t& value) { value = memory_.at(adr); });
    grid_->SetOnSetHexValue([this](TWHexGrid*, int32_t adr, uint8_t value) { memory_.at(adr) = value; });
    grid_->SetHexColCount(4);
    // The end address is inclusive: 0 to 9 at four a row gives three rows, the last holding
    // addresses 8 and 9.
    grid_->SetHexEndAdr(9);
    grid_->SetOptions(grid_->Options() | goAlwaysShowEditor);
    grid_->setGeometry(0, 30, 300, 170);
    form_->show();
    form_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    QVERIFY(before_->hasFocus());
    grid_->viewport()->grab();  // lays the grid out
  }

 private slots:
  void cleanup() {
    form_.reset();
    grid_ = nullptr;
    memory_ = Memory;
  }

  void theHexGridIsANamedTableWithHeaders() {
    ShowHexGrid();
    QAccessibleInterface* table = Accessible(grid_);
    QCOMPARE(table->role(), QAccessible::Table);
    QCOMPARE(table->text(QAccessible::Name), QStringLiteral("Memory"));
    QAccessibleTableInterface* cells = table->tableInterface();
    QVERIFY(cells);
    QCOMPARE(cells->rowCount(), 3);
    QCOMPARE(cells->columnCount(), 5);  // four bytes and the characters
    const QStringList columns = {cells->columnDescription(0), cells->columnDescription(1), cells->columnDescription(2),
                                 cells->columnDescription(3), cells->columnDescription(4)};
    QCOMPARE(columns, (QStringList{"00", "01", "02", "03", ""}));
    QCOMPARE((QStringList{cells->rowDescription(0), cells->rowDescription(1), cells->rowDescription(2)}),
             (QStringList{"0", "4", "8"}));
    // Every cell is a child, the fixed ones as headers.
    QCOMPARE(table->childCount(), 6 * 4);
    // Children run row by row through the full grid of 6 columns and 4 rows, fixed cells included.
    // Child 0 is the corner and child 1 the header "00", so child 2 is "01"; child 6 starts the
    // second row and is its header.
    QCOMPARE(table->child(2)->role(), QAccessible::ColumnHeader);
    QCOMPARE(table->child(2)->text(QAccessible::Name), QStringLiteral("01"));
    QCOMPARE(table->child(6)->role(), QAccessible::RowHeader);
    QAccessibleInterface* cell = cells->cellAt(1, 2);
    QCOMPARE(cell->role(), QAccessible::Cell);
    // Table cell 1, 2 lies one further down and right once the fixed cells count: row 2, column 3,
    // so 2 * 6 + 3 = 15.
    QCOMPARE(table->indexOfChild(cell), 2 * 6 + 3);
    QCOMPARE(cell->parent(), table);
    QAccessibleTableCellInterface* place = cell->tableCellInterface();
    QCOMPARE(place->rowIndex(), 1);
    QCOMPARE(place->columnIndex(), 2);
    QCOMPARE(place->columnHeaderCells().value(0)->text(QAccessible::Name), QStringLiteral("02"));
    QCOMPARE(place->rowHeaderCells().value(0)->text(QAccessible::Name), QStringLiteral("4"));
    // Compares pointers, so looking a cell up by position must return the same interface object as
    // cellAt does.
    QCOMPARE(table->childAt(cell->rect().center().x(), cell->rect().center().y()), cell);
  }

  void cellsAreNamedAsPainted_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("name");
    QTest::newRow("byte") << 0 << 0 << "41";
    QTest::newRow("byte above 0x7F") << 0 << 3 << "FF";
    // Bytes 41 42 01 FF: the control byte 01 becomes a dot, while FF keeps the character of its
    // own code.
    QTest::newRow("characters") << 0 << 4 << QString("AB.") + QChar(0xFF);
    QTest::newRow("characters of the half row") << 2 << 4 << QString(".") + QChar(0x99);
    QTest::newRow("last byte") << 2 << 1 << "99";
    // Row 2, column 2 would be address 10, one past the end. The cell still exists, so the name is
    // empty and not "(none)".
    QTest::newRow("past the last byte") << 2 << 2 << "";
  }
  void cellsAreNamedAsPainted() {
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QString, name);
    ShowHexGrid();
    QCOMPARE(CellName(grid_, row, column), name);
  }

  void namesFollowTheBytesAndTheLayout() {
    ShowHexGrid();
    QCOMPARE(CellName(grid_, 1, 1), QStringLiteral("7E"));
    // Written behind the grid's back, with no repaint in between: the name must come from the
    // current byte, not from an earlier painting.
    memory_[5] = 0xC3;
    QCOMPARE(CellName(grid_, 1, 1), QStringLiteral("C3"));
    // Address 5 moves from row 1, column 1 to row 2, column 1, since 5 = 2 * 2 + 1, and ten bytes
    // now take five rows. The grab lays the grid out anew before the cells are queried.
    grid_->SetHexColCount(2);
    grid_->viewport()->grab();
    QCOMPARE(Accessible(grid_)->tableInterface()->rowCount(), 5);
    QCOMPARE(CellName(grid_, 2, 1), QStringLiteral("C3"));
  }

  void theCurrentCellIsSelectedAndFocused() {
    ShowHexGrid();
    grid_->SetAdr(6);
    QAccessibleTableInterface* cells = Accessible(grid_)->tableInterface();
    QAccessibleInterface* current = cells->cellAt(1, 2);
    QVERIFY(current->state().selected);
    // The edit still has the focus, so the current cell is selected only. The same interface is
    // asked again after setFocus and has to report the new state.
    QVERIFY(!current->state().focused);
    QCOMPARE(cells->selectedCells(), QList<QAccessibleInterface*>{current});
    QCOMPARE(Accessible(grid_)->focusChild(), nullptr);

    grid_->setFocus();
    QVERIFY(current->state().focused);
    QCOMPARE(Accessible(grid_)->focusChild(), current);
    QVERIFY(!cells->cellAt(1, 1)->state().focused);
    QVERIFY(!cells->cellAt(1, 1)->state().selected);
  }

  void movesAreAnnounced_data() {
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("name");
    QTest::newRow("right") << 0 << int(Qt::Key_Right) << 0 << 1 << "42";
    QTest::newRow("down") << 1 << int(Qt::Key_Down) << 1 << 1 << "7E";
    // Address 4 starts row 1, whose bytes 00 7E 20 2E read ".~ ." in the character column, where
    // End lands.
    QTest::newRow("end, to the characters") << 4 << int(Qt::Key_End) << 1 << 4 << ".~ .";
    QTest::newRow("page down") << 1 << int(Qt::Key_PageDown) << 2 << 1 << "99";
  }
  void movesAreAnnounced() {
    QFETCH(int, from);
    QFETCH(int, key);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QString, name);
    ShowHexGrid();
    accessible::TEventLog log;
    grid_->SetAdr(from);
    grid_->setFocus();
    QCoreApplication::processEvents();
    // Drops what SetAdr and setFocus caused, once processEvents has delivered anything still
    // queued; otherwise the checks below could pass on an event older than the key.
    log.Clear();

    // Goes to whichever widget holds the keyboard, as real typing would; the event must name grid_
    // as its object all the same.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
    QCoreApplication::processEvents();

    // One key may cause several focus events. The last is checked, being the one that leaves a
    // client at its final place.
    const QList<accessible::TEvent> focus = log.Of(QAccessible::Focus);
    QVERIFY(!focus.isEmpty());
    QCOMPARE(focus.last().object, grid_);
    QCOMPARE(focus.last().row, row);
    QCOMPARE(focus.last().column, column);
    QCOMPARE(focus.last().name, name);
  }

  void tabbingInEndsOnTheCurrentCell() {
    ShowHexGrid();
    grid_->SetAdr(9);
    accessible::TEventLog log;

    QTest::keyClick(before_, Qt::Key_Tab);
    QCoreApplication::processEvents();

    const QList<accessible::TEvent> focus = log.Of(QAccessible::Focus);
    QVERIFY(!focus.isEmpty());
    // Address 9 is row 2, column 1, holding 99. Focus events for the grid as a whole may come
    // earlier, but the cell has to be last.
    QCOMPARE(focus.last().name, QStringLiteral("99"));
    QCOMPARE(focus.last().row, 2);
  }

  void aMoveWithoutTheFocusIsNotAnnounced() {
    ShowHexGrid();
    accessible::TEventLog log;
    grid_->SetAdr(5);
    QCoreApplication::processEvents();
    QVERIFY(log.Of(QAccessible::Focus).isEmpty());
  }

  // A bit row of the main window: a grid without fixed cells whose owner
  // draws the bits.
  void anOwnerDrawnGridIsATableOfWhatItsOwnerDraws() {
    form_ = std::make_unique<QWidget>();
    auto* row = new TDrawGrid(form_.get());
    row->setAccessibleName(QStringLiteral("SECONDS"));
    // The fixed cells go before the counts are set: a grid keeps at least one row below its fixed
    // ones, so a row count of 1 would otherwise be raised to 2.
    row->SetFixedCols(0);
    row->SetFixedRows(0);
    row->SetColCount(8);
    row->SetRowCount(1);
    row->SetDefaultDrawing(false);
    const uint8_t value = 0xD9;
    // The cell names come from the text this handler passes to TextRect, as the grid has no other
    // source for them. Column 0 shows the highest bit, so 0xD9 reads 11011001 from left to right.
    row->SetOnDrawCell([&](TDrawGrid*, TGridCanvas& canvas, int32_t col, int32_t, const QRect& rect, TGridDrawState) {
      canvas.TextRect(rect, rect.left() + 3, rect.top() + 1, (value >> (7 - col)) & 1 ? "1" : "0");
    });
    form_->show();

    QAccessibleInterface* table = Accessible(row);
    QCOMPARE(table->role(), QAccessible::Table);
    QCOMPARE(table->text(QAccessible::Name), QStringLiteral("SECONDS"));
    QCOMPARE(table->tableInterface()->rowCount(), 1);
    QCOMPARE(table->tableInterface()->columnCount(), 8);
    QString bits;
    for (int column = 0; column < 8; ++column) bits += CellName(row, 0, column);
    QCOMPARE(bits, QStringLiteral("11011001"));
    QVERIFY(table->tableInterface()->cellAt(0, 0)->tableCellInterface()->columnHeaderCells().isEmpty());
  }
};

QTEST_MAIN(TDrawGridAccessibleTest)
#include "TDrawGridAccessibleTest.moc"
