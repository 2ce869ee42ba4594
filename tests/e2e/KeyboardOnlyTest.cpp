// The main window on the simulated bench without the mouse: Tab and
// Shift+Tab walk every control in order and come round again, Space and
// Enter work buttons and check boxes, and the hex grid lets Tab through;
// then a read, a new time typed in and written, all from the keyboard.
#include <algorithm>
#include <memory>

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "BenchProgram.h"
#include "MainWindowProbe.h"
#include "TWHexGrid.h"
#include "uDevice.h"

using probe::Control;

namespace {

template <typename T>
T* Main(const char* name) {
  return Control<T>(frmMain, name);
}

// The control that has the focus, by name: a part of a control (the spin
// box's edit, the grid's cell editor) counts as the control.
QString Focused() {
  QWidget* widget = QApplication::focusWidget();
  for (QWidget* part = widget; part != nullptr; part = part->parentWidget()) {
    if (qobject_cast<QAbstractSpinBox*>(part) || qobject_cast<Whexgrd::TDrawGrid*>(part)) {
      return part->objectName();
    }
  }
  return widget ? widget->objectName() : QString();
}

void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QTest::keyClick(QApplication::focusWidget(), key, modifiers);
}

// Tabs on until the control has the focus; false when it never comes.
bool TabTo(const QString& name) {
  for (int presses = 0; presses < 40 && Focused() != name; ++presses) {
    Press(Qt::Key_Tab);
  }
  return Focused() == name;
}

const QStringList TabOrder = {
    "edtHour",         "edtMinute",      "edtSecond",      "cbAmPm",      "chbAmPm",       "btnReadTime",
    "btnWriteTime",    "edtDay",         "edtMonth",       "edtYear",     "btnReadDate",   "btnWriteDate",
    "chbAutoRefresh",  "edtAutoRefresh", "edtTemperature", "edtAccMicro", "edtAccSec",     "edtAccMilli",
    "edtAccMicroRest", "btnRefreshAll",  "chbDisplayAll",  "grdHex",      "btnWriteNVRAM", "btnWriteSelected",
};

// The controls that have the focus from here on, Tab (or Shift+Tab) pressed
// once per control of the order and once more.
QStringList Walk(const QStringList& order, bool backward) {
  QStringList seen = {Focused()};
  for (qsizetype i = 0; i < order.size(); ++i) {
    Press(Qt::Key_Tab, backward ? Qt::ShiftModifier : Qt::NoModifier);
    seen << Focused();
  }
  return seen;
}

// The order as a walk from one of its controls sees it.
QStringList Round(QStringList order, const QString& from, bool backward) {
  if (backward) {
    std::reverse(order.begin(), order.end());
  }
  const qsizetype start = order.indexOf(from);
  QStringList round = order.mid(start) + order.mid(0, start);
  return round << from;
}

}  // namespace

class TestKeyboardOnly : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void tabWalksEveryControlInOrderBothWays();
  void refreshEditAndWriteTheTime();

 private:
  std::unique_ptr<QTemporaryDir> FFolder;
  std::unique_ptr<probe::TMessageLog> FLog;
  std::unique_ptr<TBenchProgram> FBench;
};

void TestKeyboardOnly::init() {
  FFolder = std::make_unique<QTemporaryDir>();
  QVERIFY(FFolder->isValid());
  FLog = std::make_unique<probe::TMessageLog>();
  FBench = std::make_unique<TBenchProgram>(LibraryFolder(), FFolder->filePath(QStringLiteral("horalux_demo.ini")));
  frmMain->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(frmMain));
}

void TestKeyboardOnly::cleanup() {
  FBench.reset();
  FLog.reset();
  FFolder.reset();
}

void TestKeyboardOnly::tabWalksEveryControlInOrderBothWays() {
  // At start the AM/PM list is off (until "12-Hours format" is ticked) and
  // so are the RAM writes (until a read): Tab passes them.
  QStringList atStart = TabOrder;
  for (const char* off : {"cbAmPm", "btnWriteNVRAM", "btnWriteSelected"}) {
    atStart.removeOne(QLatin1String(off));
  }
  QCOMPARE(Focused(), QStringLiteral("edtHour"));
  QCOMPARE(Walk(atStart, false), Round(atStart, "edtHour", false));
  QCOMPARE(Walk(atStart, true), Round(atStart, "edtHour", true));

  // Space reads the chip and keeps the focus on the button; Space ticks the
  // box: now every control is in the walk.
  QVERIFY(TabTo("btnRefreshAll"));
  Press(Qt::Key_Space);
  QCOMPARE(Focused(), QStringLiteral("btnRefreshAll"));
  QVERIFY(TabTo("chbAmPm"));
  Press(Qt::Key_Space);
  QVERIFY(Main<QCheckBox>("chbAmPm")->isChecked());
  QCOMPARE(Walk(TabOrder, false), Round(TabOrder, "chbAmPm", false));
  QCOMPARE(Walk(TabOrder, true), Round(TabOrder, "chbAmPm", true));
  QCOMPARE(FLog->Messages(), QStringList());
}

void TestKeyboardOnly::refreshEditAndWriteTheTime() {
  // Enter on Refresh All reads the chip, and the focus stays there.
  QVERIFY(TabTo("btnRefreshAll"));
  Press(Qt::Key_Return);
  QCOMPARE(Focused(), QStringLiteral("btnRefreshAll"));
  QVERIFY(Main<QLineEdit>("edtTemperature")->text() != QLatin1String("0.00"));
  QVERIFY(Main<QPushButton>("btnWriteNVRAM")->isEnabled());

  // Space on "Display all memory" clears it: the grid starts at 8.
  Press(Qt::Key_Tab);
  QCOMPARE(Focused(), QStringLiteral("chbDisplayAll"));
  Press(Qt::Key_Space);
  QCOMPARE(Main<Whexgrd::TWHexGrid>("grdHex")->HexStartAdr(), 8);

  // Into the grid, along a row and down, and out again with Tab.
  Press(Qt::Key_Tab);
  QCOMPARE(Focused(), QStringLiteral("grdHex"));
  auto* grid = Main<Whexgrd::TWHexGrid>("grdHex");
  const int address = grid->Adr();
  Press(Qt::Key_Right);
  Press(Qt::Key_Down);
  QCOMPARE(grid->Adr(), address + 1 + grid->HexColCount());
  Press(Qt::Key_Tab);
  QCOMPARE(Focused(), QStringLiteral("btnWriteNVRAM"));

  // Tab selects an edit's text, so typing replaces it.
  QVERIFY(TabTo("edtHour"));
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("07"));
  Press(Qt::Key_Tab);
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("08"));
  Press(Qt::Key_Tab);
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("09"));
  QVERIFY(TabTo("btnWriteTime"));
  Press(Qt::Key_Enter);

  QCOMPARE(FLog->Messages(), QStringList());
  const QByteArray time = TBenchProgram::ChipRegisters(udevice::RegSeconds, 3);
  QCOMPARE(time.size(), 3);
  QCOMPARE(static_cast<std::uint8_t>(time.at(2)), 0x07);
  QCOMPARE(static_cast<std::uint8_t>(time.at(1)), 0x08);
  QVERIFY(static_cast<std::uint8_t>(time.at(0)) >= 0x09 && static_cast<std::uint8_t>(time.at(0)) <= 0x12);
  QCOMPARE(Main<QLineEdit>("edtHour")->text(), QStringLiteral("07"));
}

QTEST_MAIN(TestKeyboardOnly)
#include "KeyboardOnlyTest.moc"
