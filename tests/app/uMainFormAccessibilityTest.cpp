// The main window used other ways than by mouse, against the stand-in bus
// library: check boxes changed by an accessibility client, the mouse or the
// keyboard; values of a misbehaving chip shown whole; and what a screen
// reader reads of the bit rows and the hex grid after a read.
#include <memory>

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include "FakeLibrary.h"
#include "MainWindowProbe.h"
#include "TWHexGrid.h"

using probe::Control;

namespace {

// Goes through frmMain at each call and keeps no pointer, because init() starts the program anew
// for every test and data row.
template <typename T>
T* Main(const char* name) {
  return Control<T>(frmMain, name);
}

// Changes a check box's state one way a user can.
void Change(QCheckBox* box, const QString& way) {
  // Anything that is neither accessibility nor mouse counts as keyboard. A failed QVERIFY in here
  // leaves only this function: the test is marked as failed, but the caller goes on.
  if (way == QLatin1String("accessibility")) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(box);
    QVERIFY(accessible && accessible->actionInterface());
    QVERIFY(accessible->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    accessible->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  } else if (way == QLatin1String("mouse")) {
    QTest::mouseClick(box, Qt::LeftButton);
  } else {
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Space);
  }
}

// What each check box's handler has done, as the window shows it.
QString Effect(const QString& box) {
  // A name that is neither of the two below falls through to the hex grid's start address and the
  // number of full reads. The reads add up over a test, so two changes of the box give 2.
  if (box == QLatin1String("chbAmPm")) {
    return Main<QComboBox>("cbAmPm")->isEnabled() ? QStringLiteral("AM/PM on") : QStringLiteral("AM/PM off");
  }
  if (box == QLatin1String("chbAutoRefresh")) {
    // Its handler holds one level of the busy count while the box is checked:
    // a second run would leave the buttons off after it is cleared.
    return QStringLiteral("timer %1, Refresh All %2")
        .arg(Main<QTimer>("tmrRefresh")->isActive() ? "on" : "off",
             Main<QPushButton>("btnRefreshAll")->isEnabled() ? "on" : "off");
  }
  // One full read per run of its handler.
  return QStringLiteral("from %1, %2 reads")
      .arg(Main<Whexgrd::TWHexGrid>("grdHex")->HexStartAdr())
      .arg(fake::Calls().count(QStringLiteral("WirelinkRead(0,0,70)")));
}

}  // namespace

// Each test, and each row of its data, runs between init() and cleanup(), so no row sees a program
// another row has used. A test takes its rows from the slot of the same name with _data added; the
// column names and types there must match its QFETCH lines.
class TestMainFormAccessibility : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void checkBoxesAnswerEveryChange_data();
  void checkBoxesAnswerEveryChange();
  void editsShowTheChipsValuesWhole_data();
  void editsShowTheChipsValuesWhole();
  void typingStaysLimited_data();
  void typingStaysLimited();
  void screenReadersReadTheBitRowsAndTheGrid();

 private:
  std::unique_ptr<fake::TProgramOnFake> FProgram;
};

void TestMainFormAccessibility::init() {
  FProgram = std::make_unique<fake::TProgramOnFake>();
  // A window appears some time after it is asked for, and the mouse and key events of the tests
  // need one that is really there.
  QVERIFY(QTest::qWaitForWindowExposed(frmMain));
}

void TestMainFormAccessibility::cleanup() { FProgram.reset(); }

void TestMainFormAccessibility::checkBoxesAnswerEveryChange_data() {
  QTest::addColumn<QString>("box");
  QTest::addColumn<QStringList>("effects");  // at start, after one change, after a second one

  struct Box {
    const char* name;
    QStringList effects;
  };
  // chbDisplayAll starts checked, so its first change clears it and the grid begins at address 8
  // instead of 0. The other two start cleared. Three boxes changed in three ways give nine rows.
  const Box boxes[] = {
      {"chbAmPm", {"AM/PM off", "AM/PM on", "AM/PM off"}},
      {"chbAutoRefresh", {"timer off, Refresh All on", "timer on, Refresh All off", "timer off, Refresh All on"}},
      {"chbDisplayAll", {"from 0, 0 reads", "from 8, 1 reads", "from 0, 2 reads"}},
  };
  for (const Box& box : boxes) {
    for (const char* way : {"accessibility", "mouse", "keyboard"}) {
      // The way has no column of its own. The test cuts it out of the row's tag, so "chbAmPm by
      // mouse" gives "mouse", and the word between the two parts must stay as it is.
      QTest::addRow("%s by %s", box.name, way) << QString::fromLatin1(box.name) << box.effects;
    }
  }
}

void TestMainFormAccessibility::checkBoxesAnswerEveryChange() {
  QFETCH(QString, box);
  QFETCH(QStringList, effects);
  const QString way = QString::fromLatin1(QTest::currentDataTag()).section(QLatin1String(" by "), 1);
  auto* checkBox = Main<QCheckBox>(box.toLatin1().constData());
  const bool checkedAtStart = checkBox->isChecked();

  QStringList seen = {Effect(box)};
  Change(checkBox, way);
  // Checked apart from the handler's effect, to tell a box that was never changed from a handler
  // that did not run.
  QCOMPARE(checkBox->isChecked(), !checkedAtStart);
  seen << Effect(box);
  Change(checkBox, way);
  QCOMPARE(checkBox->isChecked(), checkedAtStart);
  seen << Effect(box);

  QCOMPARE(seen, effects);
  QCOMPARE(FProgram->Log.Messages(), QStringList());
}

void TestMainFormAccessibility::editsShowTheChipsValuesWhole_data() {
  QTest::addColumn<int>("reg");
  QTest::addColumn<int>("value");
  QTest::addColumn<QString>("edit");
  QTest::addColumn<QString>("text");

  // Each half byte counts as a digit even above 9: 0xA0 is 10 * 10 + 0 = 100 and 0xFF is 15 * 10 +
  // 15 = 165. Seconds lose bit 7 first, so 0xD9 becomes 0x59 and shows 59. The year adds 2000,
  // which makes 0xFF 2165.
  QTest::newRow("minutes 0xA0") << 1 << 0xA0 << "edtMinute"
                                << "100";
  QTest::newRow("day 0xFF") << 4 << 0xFF << "edtDay"
                            << "165";
  QTest::newRow("month 0x99") << 5 << 0x99 << "edtMonth"
                              << "99";
  QTest::newRow("seconds 0xD9: bit 7 is not part of the seconds") << 0 << 0xD9 << "edtSecond"
                                                                  << "59";
  QTest::newRow("year 0xFF") << 6 << 0xFF << "edtYear"
                             << "2165";
}

void TestMainFormAccessibility::editsShowTheChipsValuesWhole() {
  QFETCH(int, reg);
  QFETCH(int, value);
  QFETCH(QString, edit);
  QFETCH(QString, text);
  fake::SetRegisters(reg, QByteArray(1, static_cast<char>(value)));

  Main<QPushButton>("btnRefreshAll")->click();

  QCOMPARE(Main<QLineEdit>(edit.toLatin1().constData())->text(), text);
  QCOMPARE(FProgram->Log.Messages(), QStringList());
}

void TestMainFormAccessibility::typingStaysLimited_data() {
  QTest::addColumn<int>("minutes");  // the register a read shows in the minutes edit
  QTest::addColumn<QString>("shown");
  QTest::addColumn<QList<int>>("keys");
  QTest::addColumn<QString>("text");

  // Typing stops at two digits, though a read may show three. The text starts selected: End drops
  // the selection, so the 5 would be a fourth character and is refused. Without End, the 4
  // replaces all of 100, the 2 follows and the 3 is refused, leaving 42. After Backspace 100 is
  // 10, already full, so the 7 is refused as well.
  QTest::newRow("no digit added to a longer text") << 0xA0 << "100" << QList<int>{Qt::Key_End, Qt::Key_5} << "100";
  QTest::newRow("a longer text can be shortened")
      << 0xA0 << "100" << QList<int>{Qt::Key_End, Qt::Key_Backspace, Qt::Key_7} << "10";
  QTest::newRow("typed over") << 0xA0 << "100" << QList<int>{Qt::Key_4, Qt::Key_2, Qt::Key_3} << "42";
  QTest::newRow("digits only") << 0x05 << "05" << QList<int>{Qt::Key_End, Qt::Key_Backspace, Qt::Key_X} << "0";
}

void TestMainFormAccessibility::typingStaysLimited() {
  QFETCH(int, minutes);
  QFETCH(QString, shown);
  QFETCH(QList<int>, keys);
  QFETCH(QString, text);
  fake::SetRegisters(1, QByteArray(1, static_cast<char>(minutes)));
  Main<QPushButton>("btnRefreshAll")->click();
  auto* edit = Main<QLineEdit>("edtMinute");
  QCOMPARE(edit->text(), shown);
  edit->setFocus();
  edit->selectAll();  // as Tab leaves it

  for (const int key : keys) {
    QTest::keyClick(edit, Qt::Key(key));
  }

  QCOMPARE(edit->text(), text);
}

void TestMainFormAccessibility::screenReadersReadTheBitRowsAndTheGrid() {
  const QByteArray registers = QByteArray::fromHex("D9A0721505992483");
  fake::SetRegisters(0, registers);
  Main<QPushButton>("btnRefreshAll")->click();

  // In register order, since the index also picks the byte each row is compared with.
  const char* const rows[] = {"grdSeconds", "grdMinutes", "grdHours", "grdWeekDay",
                              "grdDays",    "grdMonths",  "grdYears", "grdControl"};
  for (int reg = 0; reg < 8; ++reg) {
    QAccessibleInterface* row = QAccessible::queryAccessibleInterface(Main<QWidget>(rows[reg]));
    QCOMPARE(row->role(), QAccessible::Table);
    QString bits;
    for (int column = 0; column < 8; ++column) {
      bits += row->tableInterface()->cellAt(0, column)->text(QAccessible::Name);
    }
    // QVERIFY2 and not QCOMPARE, so that a failure names the row's grid.
    QVERIFY2(bits == probe::Bits(static_cast<std::uint8_t>(registers.at(reg))), rows[reg]);
  }

  QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(Main<QWidget>("grdHex"));
  QCOMPARE(grid->text(QAccessible::Name), QStringLiteral("Memory"));
  QAccessibleTableInterface* cells = grid->tableInterface();
  QCOMPARE(cells->rowCount(), 8);
  QCOMPARE(cells->columnCount(), 9);
  QStringList bytes;
  for (int column = 0; column < 8; ++column) {
    bytes << cells->cellAt(0, column)->text(QAccessible::Name);
  }
  QCOMPARE(bytes.join(QLatin1Char(' ')), QStringLiteral("D9 A0 72 15 05 99 24 83"));
  // Rows are described by the address of their first byte, 7 * 8 = 56 or 0x38, and columns by the
  // offset within the row. The ninth column holds none of the eight bytes joined above.
  QCOMPARE(cells->rowDescription(7), QStringLiteral("38"));
  QCOMPARE(cells->columnDescription(7), QStringLiteral("07"));
}

// Makes a main() that runs the private slots above on a QApplication. The .moc file must be
// included after the class because a class with Q_OBJECT is declared in this .cpp and not in a
// header.
QTEST_MAIN(TestMainFormAccessibility)
#include "uMainFormAccessibilityTest.moc"
