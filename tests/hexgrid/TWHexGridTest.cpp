// TWHexGrid on the offscreen platform: edits typed into byte and character
// cells, Adr, lazy layout, font and form sizing. Every event of every test
// must come from the grid and name an address inside its range.
#include <QLineEdit>
#include <QMetaProperty>
#include <QScrollBar>
#include <QStyle>
#include <QtTest>
#include <map>
#include <memory>

#include "TWHexGrid.h"

using namespace Whexgrd;

namespace {

// Counts the paints of a widget.
class PaintCounter : public QObject {
 public:
  // Counts from the moment the filter is installed, so earlier paints are left out.
  int paints = 0;
  // Returning false passes the event on, so the watched widget still paints and its layout is
  // still applied.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

}  // namespace

// Each test builds its window through Show, whose two handlers serve bytes from memory_ and record
// every write in writes_. Qt Test calls cleanup after each test function and each data row, and
// there the addresses collected in stray_ are judged.
class TWHexGridTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<QWidget> form_;
  TWHexGrid* grid_ = nullptr;
  std::map<int32_t, uint8_t> memory_;
  QList<QPair<int, int>> writes_;
  QList<int> stray_;  // events from another sender or outside the range

  // A shown 400 x 300 window with the grid at its top left, laid out, its
  // editor always shown and focused; byte n of the memory holds n unless
  // bytes says otherwise.
  void Show(int32_t n, int32_t s, int32_t e, bool alwaysShowEditor = true,
            const std::map<int32_t, uint8_t>& bytes = {}) {
    form_ = std::make_unique<QWidget>();
    form_->resize(400, 300);
    grid_ = new TWHexGrid(form_.get());
    grid_->resize(380, 280);
    // An address outside 0 to 255 that bytes does not name would read as 0, because the map
    // creates a missing entry on access.
    for (int32_t adr = 0; adr < 256; ++adr) memory_[adr] = uint8_t(adr);
    for (const auto& [adr, value] : bytes) memory_[adr] = value;
    grid_->SetOnGetHexValue([this](TWHexGrid* sender, int32_t adr, uint8_t& value) {
      Check(sender, adr);
      value = memory_[adr];
    });
    grid_->SetOnSetHexValue([this](TWHexGrid* sender, int32_t adr, uint8_t value) {
      Check(sender, adr);
      writes_ << qMakePair(int(adr), int(value));
      memory_[adr] = value;
    });
    // Columns and range are set before the window is shown, so the first paint already lays out
    // the requested grid.
    grid_->SetHexColCount(n);
    grid_->SetHexStartAdr(s);
    grid_->SetHexEndAdr(e);
    if (alwaysShowEditor) grid_->SetOptions(grid_->Options() | goAlwaysShowEditor);
    form_->show();
    form_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    // Showing the window is not enough: the layout is applied by a paint, so the event loop has to
    // run until the pending flag clears.
    QTRY_VERIFY(!grid_->LayoutPending());
    grid_->setFocus();
    // Anything written during the setup is dropped, so a test sees only the writes of its own
    // edits.
    writes_.clear();
  }

  void Check(TWHexGrid* sender, int32_t adr) {
    // Collects the address instead of failing here, because a QVERIFY would return from this
    // function only, deep inside a grid event. With an empty range, such as 100 to 63, no address
    // passes both comparisons, so every event counts as stray.
    if (sender != grid_ || adr < grid_->HexStartAdr() || adr > grid_->HexEndAdr()) stray_ << adr;
  }

  QLineEdit* Editor() const { return grid_->InplaceEditor(); }

  // Sends the key to whichever widget has the focus, as a real key press would go, and not
  // straight to the editor.
  void Key(Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); }

  // Waits for the next paint to apply the pending layout.
  void Relayout() {
    // update() only schedules a paint, so the wait below is what lets the layout happen.
    grid_->viewport()->update();
    QTRY_VERIFY(!grid_->LayoutPending());
  }

 private slots:
  void cleanup() {
    // This covers all events of the test just run, including those raised while painting.
    QCOMPARE(stray_, QList<int>());
    // The form is the grid's parent and deletes it, so grid_ must be cleared afterwards and not
    // deleted itself.
    form_.reset();
    grid_ = nullptr;
    memory_.clear();
    writes_.clear();
  }

  void byteCellWritesAtEveryChange_data() {
    QTest::addColumn<QString>("typed");  // "<BS>" deletes the selected digits
    QTest::addColumn<QList<int>>("written");
    // The first digit replaces the selected "09", which gives the text "4" and the write 0x04; the
    // second makes it "42" and writes 0x42.
    QTest::newRow("4 then 2") << "42" << QList<int>{0x04, 0x42};
    QTest::newRow("lower case") << "a5" << QList<int>{0x0A, 0xA5};
    QTest::newRow("emptied") << "<BS>" << QList<int>{0x00};
    QTest::newRow("not hex") << "G" << QList<int>{};
    QTest::newRow("hex, then not") << "4G" << QList<int>{0x04};
  }
  void byteCellWritesAtEveryChange() {
    QFETCH(QString, typed);
    QFETCH(QList<int>, written);
    Show(8, 0, 63);
    // With 8 bytes a row from address 0, address 9 is the second byte of the second row. Byte n
    // holds n, so the editor must show "09".
    grid_->SetAdr(9);
    QCOMPARE(Editor()->text(), QString("09"));
    QCOMPARE(Editor()->selectedText(), QString("09"));
    // Moving to another cell can pass the old cell's text on once more, so the log is emptied
    // after the move.
    writes_.clear();
    if (typed == "<BS>") {
      Key(Qt::Key_Backspace);
    } else {
      QTest::keyClicks(Editor(), typed);
    }
    QList<QPair<int, int>> expected;
    for (int value : written) expected << qMakePair(9, value);
    QCOMPARE(writes_, expected);
  }

  // After Show the current cell is address 0. The third digit finds the text full and is dropped,
  // so the last write stays 0x12.
  void byteCellTakesAtMostTwoDigits() {
    Show(8, 0, 63);
    QTest::keyClicks(Editor(), "123");
    QCOMPARE(Editor()->text(), QString("12"));
    QCOMPARE(writes_.last(), qMakePair(0, 0x12));
  }

  void characterCellEditWritesTheRow() {
    Show(4, 0, 7, true, {{0, 0x01}, {1, 0x41}, {2, 0x42}, {3, 0x43}});
    // With four byte columns, column 5 is the character column; column 0 holds the addresses.
    grid_->SetCol(5);
    QCOMPARE(Editor()->text(), QString(".ABC"));
    QCOMPARE(Editor()->maxLength(), 4);
    writes_.clear();
    // Selects the "B" so that the typed X replaces it; the text is already at its maximum length
    // and could not take an insertion.
    Editor()->setSelection(2, 1);
    QTest::keyClick(Editor(), 'X');
    // The whole row is passed on, so the unchanged 0x41 and 0x43 are written again. Address 0 is
    // missing because its dot stands for the control byte 0x01, which must survive the edit.
    QCOMPARE(writes_, (QList<QPair<int, int>>{{1, 0x41}, {2, 0x58}, {3, 0x43}}));
    QCOMPARE(grid_->GetRowChars(1), QString(".AXC"));
  }

  void adrInsideSelectCellNamesTheCellBeingLeft() {
    Show(8, 0, 63);
    grid_->SetAdr(9);
    QList<int> seen;
    // The handler's col and row name the target cell, while Adr still answers for the old one: 9
    // against column 3, row 2. Only after the move does Adr become 10.
    grid_->SetOnSelectCell([&](TDrawGrid*, int32_t col, int32_t row, bool&) { seen << grid_->Adr() << col << row; });
    Key(Qt::Key_Right);  // both digits selected: the editor hands the key on
    QCOMPARE(seen, (QList<int>{9, 3, 2}));
    QCOMPARE(grid_->Adr(), 10);
  }

  void writingAdrMovesOnlyInsideTheRange_data() {
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    QTest::addColumn<int>("adr");
    QTest::addColumn<int>("col");
    QTest::addColumn<int>("row");
    // Each starts at the cell of S + 9 (column 2, row 2) where there is one.
    QTest::newRow("S + 9") << 0 << 63 << 9 << 2 << 2;
    QTest::newRow("E") << 0 << 63 << 63 << 8 << 8;
    // Expecting column 2, row 2 means that the write was ignored and the cell of S + 9 is still
    // current.
    QTest::newRow("E + 1") << 0 << 63 << 64 << 2 << 2;
    QTest::newRow("S - 1") << 0 << 63 << -1 << 2 << 2;
    QTest::newRow("S = 8") << 8 << 63 << 8 << 1 << 1;
    QTest::newRow("S = 8, below") << 8 << 63 << 7 << 2 << 2;
    // No address lies in 40 to 10, so both writes are ignored and the grid stays on its first byte
    // cell.
    QTest::newRow("empty range") << 40 << 10 << 40 << 1 << 1;
  }
  void writingAdrMovesOnlyInsideTheRange() {
    QFETCH(int, start);
    QFETCH(int, end);
    QFETCH(int, adr);
    QFETCH(int, col);
    QFETCH(int, row);
    Show(8, start, end);
    grid_->SetAdr(start + 9);
    grid_->SetAdr(adr);
    QCOMPARE(grid_->Col(), col);
    QCOMPARE(grid_->Row(), row);
  }

  void adrOfTheCharacterCellIsTheNextRowsFirst() {
    // The 61 bytes fill seven rows and five cells of the eighth, addresses 56 to 60.
    Show(8, 0, 60);
    grid_->SetCol(9);
    // The column counts on past the last byte: 0 + 0 * 8 + (9 - 1) = 8. In row 8 the same sum
    // gives 64, which is beyond E.
    QCOMPARE(grid_->Adr(), 8);
    grid_->SetRow(8);
    QCOMPARE(grid_->Adr(), 64);
    grid_->SetCol(6);  // past E in the last row
    QCOMPARE(grid_->Adr(), 61);
    QCOMPARE(Editor()->text(), QString());
    writes_.clear();
    // The cell stands for address 61, past E, so typed digits must not reach the write handler.
    QTest::keyClicks(Editor(), "12");
    QVERIFY(writes_.isEmpty());
  }

  void countsFollowTheRangeOnlyAtTheNextPaint() {
    TWHexGrid grid;  // never shown, so never painted
    // 16 byte columns by default, plus the address and the character column.
    QCOMPARE(grid.ColCount(), 18);
    QVERIFY(grid.LayoutPending());
    grid.SetHexColCount(8);
    grid.SetHexEndAdr(63);
    // The new range needs nine rows, but the count stays at its old value until a paint applies
    // the layout.
    QCOMPARE(grid.RowCount(), 5);
    grid.SetAdr(9);
    QCOMPARE(grid.Adr(), 9);
    // Address 60 is inside the range, yet its row, 60 / 8 + 1 = 8, does not exist while the grid
    // has only rows 0 to 4.
    QVERIFY_THROWS_EXCEPTION(EInvalidGridOperation, grid.SetAdr(60));  // row 8 of 5
  }

  void anEmptyRangeKeepsTheRowCount() {
    Show(8, 0, 63);
    QCOMPARE(grid_->RowCount(), 9);
    // A start of 100 above the end of 63 empties the range.
    grid_->SetHexStartAdr(100);
    Relayout();
    QCOMPARE(grid_->RowCount(), 9);
    grid_->grab();  // painted without any event (checked on cleanup)
  }

  void aRangeChangeRefillsTheEditor() {
    Show(8, 0, 63, true, {{0, 0x11}, {8, 0x77}});
    QCOMPARE(Editor()->text(), QString("11"));
    grid_->SetHexStartAdr(8);  // the current cell now stands for address 8
    QCOMPARE(Editor()->text(), QString("77"));
    Key(Qt::Key_Right);  // leaving passes the text once more
    // Had the editor kept "11", leaving the cell would have written 0x11 to address 8.
    QCOMPARE(writes_, (QList<QPair<int, int>>{{8, 0x77}}));
  }

  void settingAPropertyToItsValueNeitherLaysOutNorRepaints_data() {
    QTest::addColumn<QByteArray>("property");
    // A value that differs from the one Show leaves behind, so that writing it must request a
    // layout.
    QTest::addColumn<QVariant>("other");
    QTest::newRow("HexColCount") << QByteArray("HexColCount") << QVariant(4);
    QTest::newRow("HexStartAdr") << QByteArray("HexStartAdr") << QVariant(8);
    QTest::newRow("HexEndAdr") << QByteArray("HexEndAdr") << QVariant(31);
    QTest::newRow("AutoSizeCells") << QByteArray("AutoSizeCells") << QVariant(false);
    QTest::newRow("AutoSizeForm") << QByteArray("AutoSizeForm") << QVariant(true);
  }
  void settingAPropertyToItsValueNeitherLaysOutNorRepaints() {
    QFETCH(QByteArray, property);
    QFETCH(QVariant, other);
    Show(8, 0, 63, false);
    // Without the focus and without an editor, no cursor or focus drawing adds paints to the
    // count.
    grid_->clearFocus();
    // Lets outstanding paints finish before the counter is installed.
    QTest::qWait(50);
    PaintCounter counter;
    // The grid is drawn on its viewport, so that is where the paint events arrive.
    grid_->viewport()->installEventFilter(&counter);
    // setProperty returns false for a name that is not a declared property, so this also checks
    // the declaration.
    QVERIFY(grid_->setProperty(property, grid_->property(property)));
    QTest::qWait(50);
    QCOMPARE(counter.paints, 0);
    QVERIFY(!grid_->LayoutPending());
    QVERIFY(grid_->setProperty(property, other));
    QVERIFY(grid_->LayoutPending());
    QTRY_VERIFY(counter.paints > 0 && !grid_->LayoutPending());
  }

  void aLargerFontGrowsTheCellsOnlyWithAutoSizeCells() {
    Show(8, 0, 63);
    const auto sizes = [this] {
      return QList<int>{grid_->DefaultColWidth(), grid_->ColWidths(0), grid_->ColWidths(9), grid_->DefaultRowHeight()};
    };
    const QList<int> small = sizes();
    QFont font = grid_->font();
    // QFontInfo gives the size really in use; QFont::pixelSize() is -1 for a font set in points.
    font.setPixelSize(2 * QFontInfo(font).pixelSize());
    grid_->setFont(font);
    Relayout();
    const QList<int> large = sizes();
    for (int i = 0; i < small.size(); ++i) QVERIFY2(large[i] > small[i], qPrintable(QString::number(i)));
    QCOMPARE(Editor()->font().pixelSize(), font.pixelSize());

    grid_->SetAutoSizeCells(false);
    Relayout();
    font.setPixelSize(3 * font.pixelSize());
    grid_->setFont(font);
    Relayout();
    QCOMPARE(sizes(), large);
  }

  void autoSizeFormFitsTheWindowToTheGrid() {
    Show(8, 0, 63);
    QCOMPARE(grid_->Align(), alNone);
    grid_->SetAutoSizeForm(true);
    QCOMPARE(grid_->Align(), alTop);
    Relayout();
    int columns = 0;
    for (int col = 0; col < grid_->ColCount(); ++col) columns += grid_->ColWidths(col);
    const int scrollBar = grid_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, grid_);
    // Ten columns have 11 grid lines. The comparison is retried because a window's resize may take
    // effect later than the paint that asked for it.
    QTRY_COMPARE(form_->width(), columns + 11 * grid_->GridLineWidth() + scrollBar);
    QCOMPARE(grid_->width(), form_->width());
    QVERIFY(!grid_->horizontalScrollBar()->isVisible());

    grid_->SetAutoSizeForm(false);
    grid_->SetAutoSizeCells(false);
    grid_->SetAutoSizeForm(true);
    // With AutoSizeCells off the form is not fitted, so this width must outlast the next layout.
    form_->resize(500, 300);
    Relayout();
    QCOMPARE(form_->width(), 500);
  }

  void cellLayoutForetellsWhatTheNextPaintApplies() {
    Show(8, 0, 63);
    for (const int scale : {2, 3}) {
      QFont font = grid_->font();
      font.setPixelSize(scale * QFontInfo(font).pixelSize());
      grid_->setFont(font);
      QVERIFY(grid_->LayoutPending());
      // Must be read while the layout is still pending; after the paint the comparison would prove
      // nothing about foretelling.
      const THexLayout foretold = grid_->CellLayout();
      Relayout();
      QCOMPARE(
          QList<int>({foretold.ByteColWidth, foretold.AddressColWidth, foretold.CharColWidth, foretold.RowHeight}),
          QList<int>({grid_->DefaultColWidth(), grid_->ColWidths(0), grid_->ColWidths(9), grid_->DefaultRowHeight()}));
    }
  }

  void aNewGridAsksForAFixedPitchFont() {
    TWHexGrid grid;
    // QFontInfo describes the font actually matched, not merely the one requested.
    QVERIFY(QFontInfo(grid.font()).fixedPitch());
    QVERIFY(grid.Options() & goEditing);
  }
};

QTEST_MAIN(TWHexGridTest)
#include "TWHexGridTest.moc"
