// The owner-draw grid base: current cell and its select event, keys and
// clicks, scrolling, the in-place editor's text exchange, the painting loop.
#include <QLineEdit>
#include <QScrollBar>
#include <QtTest>
#include <map>
#include <memory>

#include "TDrawGrid.h"

using namespace Whexgrd;

namespace {

// A grid that logs the editor's text exchange and serves texts per cell.
class LoggingGrid : public TDrawGrid {
 public:
  using TDrawGrid::InvalidateEditor;
  using TDrawGrid::TDrawGrid;

  // The calls in order, as "get col,row" and "set col,row=text", so a test can check their
  // sequence as well as their content.
  QStringList log;
  // Keyed by column, then row. Looking up a cell without a text adds an empty one.
  std::map<std::pair<int32_t, int32_t>, QString> texts;
  // Tests that type leave this at 0 and still expect their text to arrive, so 0 has to mean no
  // limit.
  int32_t limit = 0;

 protected:
  QString GetEditText(int32_t col, int32_t row) override {
    log << QString("get %1,%2").arg(col).arg(row);
    return texts[{col, row}];
  }
  // Only logs the value. The entry in texts stays as the test set it, so a later get serves the
  // old text again.
  void SetEditText(int32_t col, int32_t row, const QString& value) override {
    log << QString("set %1,%2=%3").arg(col).arg(row).arg(value);
  }
  int32_t GetEditLimit() override { return limit; }
};

}  // namespace

// Cells are given as column, row, with the fixed cells counted: in the 6 x 6 grid of Show, column
// 0 and row 0 are fixed and the current cell starts at 1, 1 and can range up to 5, 5.
class TDrawGridTest : public QObject {
  Q_OBJECT

 private:
  // Owns the grid and the extra edits that tests add as its children.
  std::unique_ptr<QWidget> form_;
  LoggingGrid* grid_ = nullptr;

  // A shown, active window holding a 6 x 6 grid, one fixed column and row.
  void Show(TGridOptions options, int height = 200) {
    // At the default height the six rows of 20 + 1 pixels take 126 of the 200, so nothing needs to
    // scroll vertically. Tests of scrolling and paging pass a smaller height or raise the counts.
    form_ = std::make_unique<QWidget>();
    form_->resize(400, height);
    grid_ = new LoggingGrid(form_.get());
    grid_->SetColCount(6);
    grid_->SetRowCount(6);
    grid_->SetDefaultColWidth(40);
    grid_->SetDefaultRowHeight(20);
    grid_->SetOptions(options);
    grid_->SetAlign(alClient);
    form_->show();
    form_->activateWindow();
    // Focus can only be given and checked reliably in an active window, so this waits for it.
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
  }

  QLineEdit* Editor() const { return grid_->InplaceEditor(); }

  void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // Sends the key to the widget that has the focus, which is the editor when it is in use and
    // the grid otherwise. Tests thus cover the keys the editor hands on to the grid.
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
  }

 private slots:
  void cleanup() {
    // Runs after each test and each data row, and deletes the grid together with the form.
    form_.reset();
    grid_ = nullptr;
  }

  void editorComesFilledSelectedAndLimited() {
    Show(goEditing | goAlwaysShowEditor);
    grid_->texts[{2, 1}] = "ab";
    grid_->limit = 3;
    // Show has already loaded the editor for cell 1, 1; clearing leaves only the calls the move
    // makes.
    grid_->log.clear();
    grid_->SetCol(2);
    QVERIFY(Editor()->isVisible());
    QCOMPARE(Editor()->geometry(), grid_->CellRect(2, 1));
    QCOMPARE(Editor()->text(), QString("ab"));
    QCOMPARE(Editor()->selectedText(), QString("ab"));
    QCOMPARE(Editor()->maxLength(), 3);
    // Its filling is not handed back as an edit.
    QCOMPARE(grid_->log, QStringList({"set 1,1=", "get 2,1"}));
  }

  void everyChangeIsPassedAndTheFinalTextOnLeaving() {
    Show(goEditing | goAlwaysShowEditor);
    grid_->texts[{1, 1}] = "ab";
    // The editor took its text during Show, before "ab" was set here, so it has to be made to
    // fetch it again.
    grid_->InvalidateEditor();
    grid_->setFocus();
    QVERIFY(Editor()->hasFocus());
    grid_->log.clear();
    // The loaded "ab" is selected, so x replaces it and y is appended. Backspace then leaves x,
    // and the move hands x over once more as the final text before it fetches that of 2,1.
    QTest::keyClicks(Editor(), "xy");
    Key(Qt::Key_Backspace);
    Key(Qt::Key_Right);  // the caret stands at the end: the editor leaves the cell
    QCOMPARE(grid_->log, QStringList({"set 1,1=x", "set 1,1=xy", "set 1,1=x", "set 1,1=x", "get 2,1"}));
    QCOMPARE(grid_->Col(), 2);
  }

  void editorShowsPerOptionsModeAndFocus_data() {
    QTest::addColumn<int>("options");
    QTest::addColumn<bool>("editorMode");
    QTest::addColumn<bool>("focus");
    QTest::addColumn<bool>("shown");
    // The rows show the rule: goEditing and the editor mode are both required, and then either
    // goAlwaysShowEditor or the focus on the grid.
    QTest::newRow("always shown, unfocused") << int(goEditing | goAlwaysShowEditor) << true << false << true;
    QTest::newRow("always shown, mode off") << int(goEditing | goAlwaysShowEditor) << false << true << false;
    QTest::newRow("editor mode, unfocused") << int(goEditing) << true << false << false;
    QTest::newRow("editor mode, focused") << int(goEditing) << true << true << true;
    QTest::newRow("no editing") << int(goAlwaysShowEditor) << true << true << false;
  }
  void editorShowsPerOptionsModeAndFocus() {
    QFETCH(int, options);
    QFETCH(bool, editorMode);
    QFETCH(bool, focus);
    QFETCH(bool, shown);
    Show(TGridOptions(options));
    // Gives the focus somewhere to go when the grid is not to have it.
    auto* other = new QLineEdit(form_.get());
    other->move(0, 180);
    other->show();
    (focus ? static_cast<QWidget*>(grid_) : other)->setFocus();
    // Set after the focus has been placed, so the editor's visibility is decided with both known.
    grid_->SetEditorMode(editorMode);
    QCOMPARE(Editor()->isVisible(), shown);
  }

  void typingIntoTheGridStartsAnEdit() {
    Show(goEditing);
    grid_->texts[{1, 1}] = "ab";
    grid_->setFocus();
    QVERIFY(!Editor()->isVisible());
    grid_->log.clear();
    // Sent to the grid itself, as the editor is still hidden. The cell's text is fetched first and
    // comes selected, so the typed z replaces "ab", which the log shows as a get followed by a
    // set.
    QTest::keyClick(grid_, Qt::Key_Z);
    QVERIFY(Editor()->isVisible());
    QCOMPARE(grid_->log, QStringList({"get 1,1", "set 1,1=z"}));
    // Without goAlwaysShowEditor a move ends the edit.
    Key(Qt::Key_Down);
    QVERIFY(!Editor()->isVisible());
    // Hiding the editor must return the focus to the grid, or the next arrow key would not reach
    // it.
    QVERIFY(grid_->hasFocus());
  }

  void selectCellComesBeforeTheMoveAndMayRefuse() {
    Show(goEditing | goAlwaysShowEditor);
    QList<QList<int>> calls;
    bool allow = true;
    grid_->SetOnSelectCell([&](TDrawGrid* sender, int32_t col, int32_t row, bool& canSelect) {
      QCOMPARE(sender, grid_);
      // Records the current cell next to the requested one. The expected 1, 1, 3, 1 proves that
      // the handler runs while the grid still stands on the old cell.
      calls << QList<int>{grid_->Col(), grid_->Row(), col, row};
      canSelect = allow;
    });
    grid_->SetCol(3);
    QCOMPARE(calls, (QList<QList<int>>{{1, 1, 3, 1}}));
    QCOMPARE(grid_->Col(), 3);

    allow = false;
    grid_->log.clear();
    grid_->SetRow(4);
    QCOMPARE(grid_->Row(), 1);
    QVERIFY(grid_->log.isEmpty());  // a refused move does not end the edit
    grid_->SetRow(1);               // already current: no event
    // One call for SetCol(3) and one for the refused SetRow(4).
    QCOMPARE(calls.size(), 2);
  }

  void fixedAndOutsideCellsCannotBecomeCurrent() {
    Show(goEditing);
    // Columns 1 to 5 are allowed: 0 is fixed and 6 is one past the last. The setters throw here
    // instead of clamping, and the current cell stays as it was.
    QVERIFY_THROWS_EXCEPTION(EInvalidGridOperation, grid_->SetCol(0));
    QVERIFY_THROWS_EXCEPTION(EInvalidGridOperation, grid_->SetCol(6));
    QVERIFY_THROWS_EXCEPTION(EInvalidGridOperation, grid_->SetRow(-1));
    QCOMPARE(grid_->Col(), 1);
    QCOMPARE(grid_->Row(), 1);
  }

  void keysMoveTheCurrentCell_data() {
    QTest::addColumn<int>("col");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("toCol");
    QTest::addColumn<int>("toRow");
    QTest::newRow("right") << 2 << 2 << int(Qt::Key_Right) << 0 << 3 << 2;
    QTest::newRow("left stops at the fixed column") << 1 << 2 << int(Qt::Key_Left) << 0 << 1 << 2;
    QTest::newRow("down") << 2 << 2 << int(Qt::Key_Down) << 0 << 2 << 3;
    QTest::newRow("up stops at the fixed row") << 2 << 1 << int(Qt::Key_Up) << 0 << 2 << 1;
    QTest::newRow("home") << 4 << 3 << int(Qt::Key_Home) << 0 << 1 << 3;
    QTest::newRow("end") << 2 << 3 << int(Qt::Key_End) << 0 << 5 << 3;
    QTest::newRow("ctrl+home") << 4 << 3 << int(Qt::Key_Home) << int(Qt::ControlModifier) << 1 << 1;
    QTest::newRow("ctrl+end") << 2 << 3 << int(Qt::Key_End) << int(Qt::ControlModifier) << 5 << 5;
    QTest::newRow("tab") << 2 << 2 << int(Qt::Key_Tab) << 0 << 3 << 2;
    // From the last column Tab goes on to the first column that is not fixed, one row down: 5, 2
    // to 1, 3. Backtab takes the same way back.
    QTest::newRow("tab wraps") << 5 << 2 << int(Qt::Key_Tab) << 0 << 1 << 3;
    QTest::newRow("tab stops at the last cell") << 5 << 5 << int(Qt::Key_Tab) << 0 << 5 << 5;
    QTest::newRow("backtab wraps") << 1 << 3 << int(Qt::Key_Backtab) << 0 << 5 << 2;
    // All the rows are in view, so a page reaches the last row, and page up the first one below
    // the fixed row.
    QTest::newRow("page down") << 2 << 1 << int(Qt::Key_PageDown) << 0 << 2 << 5;
    QTest::newRow("page up") << 2 << 5 << int(Qt::Key_PageUp) << 0 << 2 << 1;
  }
  void keysMoveTheCurrentCell() {
    QFETCH(int, col);
    QFETCH(int, row);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, toCol);
    QFETCH(int, toRow);
    // With goTabs, Tab moves between cells; without goEditing no editor opens, so the grid itself
    // receives each key.
    Show(goTabs);
    grid_->setFocus();
    grid_->SetCol(col);
    grid_->SetRow(row);
    Key(Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(grid_->Col(), toCol);
    QCOMPARE(grid_->Row(), toRow);
  }

  void pageKeysMoveByTheRowsInView() {
    Show(goTabs, 110);  // the fixed row and four rows of 20 + 1 pixels
    grid_->SetRowCount(40);
    grid_->setFocus();
    Key(Qt::Key_PageDown);
    // Five rows of 21 pixels take 105 of the 110, one of them fixed. A page is therefore four
    // rows: 1 to 5, then 5 to 9. The row cut off at the bottom does not count.
    QCOMPARE(grid_->Row(), 5);
    Key(Qt::Key_PageDown);
    QCOMPARE(grid_->Row(), 9);
    // A cell out of view has an empty rectangle, so this checks that paging scrolled along with
    // the current cell.
    QVERIFY(!grid_->CellRect(grid_->Col(), grid_->Row()).isEmpty());
  }

  void ctrlTabLeavesAGridWhoseTabMovesCells() {
    Show(goEditing | goAlwaysShowEditor | goTabs);
    // Created after the grid and thus next in the tab order.
    auto* next = new QLineEdit(form_.get());
    next->move(0, 180);
    next->show();
    grid_->setFocus();
    Key(Qt::Key_Tab, Qt::ControlModifier);
    QVERIFY(next->hasFocus());
    QCOMPARE(grid_->Col(), 1);
  }

  // Tab and Shift+Tab reach a grid, from either side, and leave a grid that
  // does not ask for goTabs, from the grid itself or from its editor; the
  // other keys still move between cells.
  void tabEntersAndLeavesTheGridUnlessItUsesTabs_data() {
    // The columns from and focus name entries of the widgets map in the test: where the focus
    // starts and where the key must leave it. With an editor shown, "grid" covers the editor too,
    // since hasFocus follows a focus proxy.
    QTest::addColumn<int>("options");
    QTest::addColumn<QString>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("toCol");
    const int editor = goEditing | goAlwaysShowEditor;
    const int shift = Qt::ShiftModifier;
    QTest::newRow("tab in") << 0 << "before" << int(Qt::Key_Tab) << 0 << "grid" << 2;
    QTest::newRow("tab in, editor shown") << editor << "before" << int(Qt::Key_Tab) << 0 << "grid" << 2;
    QTest::newRow("shift+tab in, editor shown") << editor << "after" << int(Qt::Key_Tab) << shift << "grid" << 2;
    QTest::newRow("tab out") << 0 << "grid" << int(Qt::Key_Tab) << 0 << "after" << 2;
    QTest::newRow("shift+tab out") << 0 << "grid" << int(Qt::Key_Tab) << shift << "before" << 2;
    QTest::newRow("tab out of the editor") << editor << "grid" << int(Qt::Key_Tab) << 0 << "after" << 2;
    // Going back arrives in two forms, Tab with Shift and Backtab; the rows use both, and both
    // have to lead to the edit before the grid.
    QTest::newRow("backtab out of the editor") << editor << "grid" << int(Qt::Key_Backtab) << 0 << "before" << 2;
    QTest::newRow("right") << 0 << "grid" << int(Qt::Key_Right) << 0 << "grid" << 3;
    QTest::newRow("home in the editor") << editor << "grid" << int(Qt::Key_Home) << 0 << "grid" << 1;
    QTest::newRow("tab with goTabs") << int(goTabs) << "grid" << int(Qt::Key_Tab) << 0 << "grid" << 3;
  }
  void tabEntersAndLeavesTheGridUnlessItUsesTabs() {
    QFETCH(int, options);
    QFETCH(QString, from);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, focus);
    QFETCH(int, toCol);
    Show(TGridOptions(options));
    auto* before = new QLineEdit(form_.get());
    auto* after = new QLineEdit(form_.get());
    before->move(0, 150);
    after->move(200, 150);
    before->show();
    after->show();
    // The tab order is set explicitly because the grid was created first and would otherwise
    // precede both edits.
    QWidget::setTabOrder(before, grid_);
    QWidget::setTabOrder(grid_, after);
    // Column 2 has a free cell on either side, so a Tab that moved the cell instead of the focus
    // would show in either direction.
    grid_->SetCol(2);
    const QMap<QString, QWidget*> widgets = {{"before", before}, {"after", after}, {"grid", grid_}};
    widgets.value(from)->setFocus();
    Key(Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QVERIFY2(widgets.value(focus)->hasFocus(), qPrintable(focus));
    QCOMPARE(grid_->Col(), toCol);
  }

  // Editing, the permanent editor and cell tabs all have to be asked for; the rows above with
  // options 0 test this plain state.
  void aNewGridHasNoOptions() { QCOMPARE(TDrawGrid().Options(), TGridOptions()); }

  void aClickMovesToTheCell() {
    Show(goEditing);
    // The first click only selects, since 3, 2 was not the current cell yet.
    QTest::mouseClick(grid_->viewport(), Qt::LeftButton, {}, grid_->CellRect(3, 2).center());
    QCOMPARE(grid_->Col(), 3);
    QCOMPARE(grid_->Row(), 2);
    QVERIFY(!Editor()->isVisible());
    QTest::mouseClick(grid_->viewport(), Qt::LeftButton, {}, grid_->CellRect(0, 4).center());  // fixed
    // A click on a fixed cell changes nothing, so 3, 2 is still current and the next click there
    // counts as one on the current cell.
    QCOMPARE(grid_->Row(), 2);
    QTest::mouseClick(grid_->viewport(), Qt::LeftButton, {}, grid_->CellRect(3, 2).center());
    QVERIFY(Editor()->isVisible());  // a click on the current cell starts an edit
  }

  void scrollsToKeepTheCurrentCellInView() {
    Show(goEditing | goAlwaysShowEditor, 110);
    grid_->SetColCount(30);
    grid_->SetRowCount(30);
    // The bars appear once the new counts have been laid out, which may take a turn of the event
    // loop, so the checks retry.
    QTRY_VERIFY(grid_->verticalScrollBar()->isVisible());
    QTRY_VERIFY(grid_->horizontalScrollBar()->isVisible());
    grid_->setFocus();
    Key(Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(grid_->Row(), 29);
    QVERIFY(grid_->TopRow() > 1);
    QVERIFY(grid_->LeftCol() > 1);
    QCOMPARE(Editor()->geometry(), grid_->CellRect(29, 29));
    // The scroll bar counts from the first row below the fixed one: value 0 stands for top row 1.
    QCOMPARE(grid_->verticalScrollBar()->value(), grid_->TopRow() - 1);
    grid_->verticalScrollBar()->setValue(0);  // scrolled out of view: the editor hides
    QVERIFY(!Editor()->isVisible());
  }

  void shrinkingKeepsTheCurrentCellInside() {
    Show(goEditing);
    grid_->SetCol(5);
    grid_->SetRow(5);
    int events = 0;
    // Installed after the two moves above, so it counts only what the shrinking causes.
    grid_->SetOnSelectCell([&](TDrawGrid*, int32_t, int32_t, bool&) { ++events; });
    grid_->SetColCount(3);
    grid_->SetRowCount(1);  // raised to keep one row below the fixed one
    // Three columns leave 2 as the last, so the current column drops from 5 to 2. With two rows,
    // one of them fixed, only row 1 remains. These forced moves do not ask the select handler,
    // which could refuse them.
    QCOMPARE(grid_->Col(), 2);
    QCOMPARE(grid_->Row(), 1);
    QCOMPARE(grid_->RowCount(), 2);
    QCOMPARE(events, 0);
  }

  void paintsFixedSelectedAndFocusedCells() {
    Show(goEditing);
    std::map<std::pair<int32_t, int32_t>, TGridDrawState> states;
    grid_->SetOnDrawCell([&](TDrawGrid*, TGridCanvas&, int32_t col, int32_t row, const QRect&, TGridDrawState state) {
      // Keeps the latest state of each cell. The handler paints nothing, so the pixels checked
      // below come from the grid's own drawing.
      states[{col, row}] = state;
    });
    grid_->SetCol(2);
    grid_->clearFocus();
    // grab paints at once, calling the handler for the cells drawn, so states is filled when it
    // returns.
    const QImage unfocused = grid_->viewport()->grab().toImage();
    QCOMPARE(states.at({0, 3}), TGridDrawState(gdFixed));
    QCOMPARE(states.at({3, 3}), TGridDrawState());
    QCOMPARE(states.at({2, 1}), TGridDrawState(gdSelected));
    const QColor highlight = grid_->palette().color(QPalette::Highlight);
    QCOMPARE(unfocused.pixelColor(grid_->CellRect(2, 1).center()), highlight);

    grid_->setFocus();
    const QImage focused = grid_->viewport()->grab().toImage();
    QCOMPARE(states.at({2, 1}), gdSelected | gdFocused);
    // The highlight marks the current cell only while the grid lacks the focus; with it, the
    // cell's centre has another colour.
    QVERIFY(focused.pixelColor(grid_->CellRect(2, 1).center()) != highlight);

    grid_->SetEditorMode(true);  // the cell under the editor is not drawn
    // Without this, the entry for 2, 1 from the earlier paintings would remain and hide whether
    // the cell was skipped. Cell 1, 1 shows that painting did take place.
    states.clear();
    grid_->viewport()->grab();
    QVERIFY(states.count({1, 1}) && !states.count({2, 1}));
  }
};

QTEST_MAIN(TDrawGridTest)
#include "TDrawGridTest.moc"
