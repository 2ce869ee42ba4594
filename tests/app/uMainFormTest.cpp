// The main window's reads and displays against the stand-in bus library,
// whose registers the tests set (the chip's counter and temperature can't be
// set on the simulated bench: they are read-only there) and whose reads they
// make fail; the program's start-up and exit order. Messages are recorded,
// not shown.
#include <cstdint>
#include <map>
#include <memory>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "FakeLibrary.h"
#include "MainWindowProbe.h"
#include "TWHexGrid.h"
#include "uMainForm.h"
#include "uProgram.h"
#include "uSchematicForm.h"
#include "uSettingsForm.h"
#include "uWirelink.h"
#include "wirelink_results.h"

using probe::BitRowText;
using probe::Control;

namespace {

using fake::Calls;
using fake::FailReads;
using fake::SetRegisters;

// Notes of UnInitialize: how often it ran, and whether the library was
// still bound each time.
int gUnInitializeCalls = 0;
// Holds the answer of the latest call only, which is enough because the exit test also checks that
// there was exactly one.
bool gLoadedAtUnInitialize = false;

// The hook takes a bare function pointer, which can't carry captured state. That is why the notes
// are globals, and why cleanup() has to set them back for the next test.
void NoteUnInitialize() {
  ++gUnInitializeCalls;
  gLoadedAtUnInitialize = uwirelink::LibraryLoaded();
}

const char* const BitRows[] = {"grdSeconds", "grdMinutes", "grdHours", "grdWeekDay",
                               "grdDays",    "grdMonths",  "grdYears", "grdControl"};

// Counts the paints of the widgets it watches.
class TPaintCounter : public QObject {
 public:
  // For a grid, pass its viewport: that is the widget which gets the paint events of a scroll
  // area. Qt drops the filter when the counter is destroyed, so the counter can be a local of a
  // test.
  void Watch(QWidget* widget, const QString& name) {
    FNames[widget] = name;
    widget->installEventFilter(this);
  }
  // Sorted, because the map is ordered by the widgets' addresses, which differ from run to run.
  // Expected lists must therefore be in alphabetical order.
  QStringList Painted() const {
    QStringList names;
    for (const auto& [widget, count] : FCounts) {
      if (count > 0) {
        names << FNames.at(widget);
      }
    }
    names.sort();
    return names;
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      ++FCounts[watched];
    }
    // False lets the event go on to the widget; true would swallow the paint.
    return false;
  }

 private:
  std::map<QObject*, QString> FNames;
  std::map<QObject*, int> FCounts;
};

}  // namespace

// Each test, and each row of a data table, gets a program, a settings file and a message log of
// its own. init() builds them up to a visible window, and cleanup() takes them apart beginning
// with the program, so nothing set in one row reaches the next.
class TestMainForm : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void startsWithZerosAndReadsNothing();
  void controlsFitTheWindowWithoutOverlapping();
  void everyInputHasAnAccessibleName();
  void temperatureAndCounter_data();
  void temperatureAndCounter();
  void retries_data();
  void retries();
  void settingsAreFetchedAnewForEveryAttempt();
  void failedRefreshKeepsTheTextsAndZeroesTheImage();
  void failureCauseShowsBeneathTheMessage_data();
  void failureCauseShowsBeneathTheMessage();
  void eachReadFetchesAndRepaintsItsPart_data();
  void eachReadFetchesAndRepaintsItsPart();
  void displayAllMemorySwitchesTheRangeAndReadsOnce();
  void gridEditorFollowsTheCellEntered_data();
  void gridEditorFollowsTheCellEntered();
  void gridRamTakesEditsOnlyAfterARead_data();
  void gridRamTakesEditsOnlyAfterARead();
  void helpShowsTheSchematicModallyAndCentred();
  void exitWithAConnectionOpenClosesItBeforeTheLibraryIsReleased();

 private:
  template <typename T>
  T* Main(const char* name) const {
    return Control<T>(frmMain, name);
  }
  // The settings dialog set to retryCount retries, 30 ms apart.
  void SetRetries(int retryCount);

  // The program's settings file lies in this folder, so the program is always ended before the
  // folder is removed.
  std::unique_ptr<QTemporaryDir> FFolder;
  std::unique_ptr<probe::TMessageLog> FLog;
  std::unique_ptr<TProgram> FProgram;
  QList<int> FPauses;
};

void TestMainForm::init() {
  FFolder = std::make_unique<QTemporaryDir>();
  QVERIFY(FFolder->isValid());
  // Made before the program, so that messages during its start are recorded as well.
  FLog = std::make_unique<probe::TMessageLog>();
  // The search is turned off and the folder set before the binding is loaded. In the other order
  // an installed library could be bound instead of the fake one.
  uwirelink::SetSystemSearch(false);
  uwirelink::SetProgramFolder(QStringLiteral(FAKE_COMPLETE_DIR));
  uwirelink::LoadLibraryBinding();
  QVERIFY(uwirelink::LibraryLoaded());
  fake::Function<void (*)()>("FakeReset")();
  FProgram = std::make_unique<TProgram>(FFolder->filePath(QStringLiteral("horalux_demo.ini")));
  FPauses.clear();
  // The hook notes the delay and returns at once, so the retry tests check the pauses without
  // waiting for them. A test may set a hook of its own in its place.
  frmMain->SetReadPause([this](int delayMs) { FPauses << delayMs; });
  frmMain->show();
  QVERIFY(QTest::qWaitForWindowExposed(frmMain));
}

// The program goes first, while the log and the folder still exist. The search settings belong to
// the whole process and not to the program, so they are put back by hand.
void TestMainForm::cleanup() {
  FProgram.reset();  // also releases the library
  FLog.reset();
  uwirelink::SetProgramFolder(QString());
  uwirelink::SetSystemSearch(true);
  gUnInitializeCalls = 0;
  gLoadedAtUnInitialize = false;
  FFolder.reset();
}

// Sets the sliders of the settings dialog as a user would. A count of n allows n + 1 attempts, as
// the first one is no retry.
void TestMainForm::SetRetries(int retryCount) {
  Control<QSlider>(frmSettings, "trkRetryCount")->setValue(retryCount);
  Control<QSlider>(frmSettings, "trkDelay")->setValue(30);
}

void TestMainForm::startsWithZerosAndReadsNothing() {
  QCOMPARE(frmMain->windowTitle(), QStringLiteral("Horalux SMBUS Test"));
  QCOMPARE(frmMain->size(), QSize(427, 490));
  // Equal limits mean that the window can't be resized.
  QCOMPARE(frmMain->minimumSize(), frmMain->maximumSize());
  // The keys are pointers, so the map is in no useful order and can't be searched by name. It is
  // only walked from end to end.
  const std::map<const char*, const char*> texts = {
      {"edtHour", "00"},   {"edtMinute", "00"},    {"edtSecond", "00"},        {"edtDay", "01"},
      {"edtMonth", "01"},  {"edtYear", "2004"},    {"edtTemperature", "0.00"}, {"edtAccMicro", "0"},
      {"edtAccSec", "00"}, {"edtAccMilli", "000"}, {"edtAccMicroRest", "000"},
  };
  for (const auto& [name, text] : texts) {
    QVERIFY2(Main<QLineEdit>(name)->text() == QLatin1String(text), name);
  }
  QVERIFY(!Main<QComboBox>("cbAmPm")->isEnabled());
  QVERIFY(Main<QCheckBox>("chbDisplayAll")->isChecked());
  QVERIFY(!Main<QTimer>("tmrRefresh")->isActive());
  for (const char* row : BitRows) {
    QVERIFY2(BitRowText(Main<Whexgrd::TDrawGrid>(row)) == QLatin1String("00000000"), row);
  }
  const auto* grid = Main<Whexgrd::TWHexGrid>("grdHex");
  QCOMPARE(grid->HexStartAdr(), 0);
  // Addresses 0 to 63 are the clock registers, 0 to 7, and the RAM from 8 on. The temperature and
  // counter registers from 64 on are read but not part of the grid.
  QCOMPARE(grid->HexEndAdr(), 63);
  QCOMPARE(grid->InplaceEditor()->text(), QStringLiteral("00"));
  // Not even WirelinkOpen is called at the start; the first read opens the connection.
  QCOMPARE(Calls(), QString());
  QCOMPARE(FLog->Messages(), QStringList());
}

void TestMainForm::controlsFitTheWindowWithoutOverlapping() {
  frmMain->grab();  // lays the hex grid out
  const QList<QWidget*> containers = {frmMain->centralWidget(),           Main<QGroupBox>("grpTime"),
                                      Main<QGroupBox>("grpDate"),         Main<QGroupBox>("grpAutoRefresh"),
                                      Main<QGroupBox>("grpAccumulative"), Main<QGroupBox>("grpRegisters")};
  for (QWidget* container : containers) {
    // Direct children only, because a widget's geometry is relative to its parent. Controls inside
    // a group box are compared when that box has its own turn as the container.
    const QList<QWidget*> children = container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* child : children) {
      const QByteArray name = child->objectName().toLatin1();
      QVERIFY2(container->rect().contains(child->geometry()), name.constData());
      // Captions are not cut.
      if (const auto* button = qobject_cast<QPushButton*>(child)) {
        // The & marks the shortcut letter and is not drawn as such, so it must not add to the
        // width. text() returns a copy, and the button itself keeps its caption.
        const int text = button->fontMetrics().horizontalAdvance(button->text().remove(QLatin1Char('&')));
        QVERIFY2(text + 12 <= button->width(), name.constData());
      } else if (qobject_cast<QLabel*>(child) || qobject_cast<QCheckBox*>(child)) {
        QVERIFY2(child->sizeHint().width() <= child->width(), name.constData());
      }
      for (QWidget* other : children) {
        // Controls that are hidden may share a place with others, so only pairs that are both
        // visible count.
        if (other != child && child->isVisible() && other->isVisible()) {
          QVERIFY2(!child->geometry().intersects(other->geometry()),
                   (name + " overlaps " + other->objectName().toLatin1()).constData());
        }
      }
    }
  }
  // The hex grid shows its whole range without scrolling.
  const auto* grid = Main<Whexgrd::TWHexGrid>("grdHex");
  // Row 0 and column 0 hold the headings, so 1 is the first cell that can scroll. Both values at 1
  // mean the grid stands at its beginning.
  QCOMPARE(grid->LeftCol(), 1);
  QCOMPARE(grid->TopRow(), 1);
  QVERIFY(!grid->CellRect(grid->ColCount() - 1, grid->RowCount() - 1).isEmpty());
  // A last cell that is cut off at the edge would still have a rectangle that is not empty.
  // Comparing its size with the full column width and row height finds that case too.
  QCOMPARE(grid->CellRect(grid->ColCount() - 1, grid->RowCount() - 1).size(),
           QSize(grid->ColWidths(grid->ColCount() - 1), grid->DefaultRowHeight()));
}

void TestMainForm::everyInputHasAnAccessibleName() {
  const std::map<const char*, const char*> names = {
      {"edtHour", "Hour"},
      {"edtMinute", "Minute"},
      {"edtSecond", "Second"},
      {"edtDay", "Day"},
      {"edtMonth", "Month"},
      {"edtYear", "Year"},
      {"edtAutoRefresh", "Every"},
      {"edtAccSec", "S"},
      {"edtAccMilli", "mS"},
      {"edtAccMicroRest", "uS"},
      {"edtTemperature", "Temperature"},
      {"edtAccMicro", "Counter"},
      {"grdSeconds", "SECONDS"},
      {"grdControl", "CONTROL"},
  };
  for (const auto& [name, accessibleName] : names) {
    QVERIFY2(Main<QWidget>(name)->accessibleName() == QLatin1String(accessibleName), name);
  }
  // Parts of other controls (a spin box's edit, the grid's cell editor)
  // are reached through them.
  const auto part = [](const QWidget* widget) {
    // The cell editor sits on the grid's viewport, so the grid is its grandparent and not its
    // parent. A widget without a parent gives null here, and the casts of null give null again.
    const auto* grid = qobject_cast<const Whexgrd::TDrawGrid*>(
        widget->parentWidget() ? widget->parentWidget()->parentWidget() : nullptr);
    return qobject_cast<const QAbstractSpinBox*>(widget->parentWidget()) || (grid && grid->InplaceEditor() == widget);
  };
  for (QWidget* widget : frmMain->findChildren<QWidget*>()) {
    // The base classes take in the derived controls: QAbstractButton covers check boxes and push
    // buttons, and TDrawGrid both the bit rows and the hex grid. A new input of one of these kinds
    // is checked without being listed above.
    const bool input = qobject_cast<QAbstractButton*>(widget) || qobject_cast<QComboBox*>(widget) ||
                       qobject_cast<QAbstractSpinBox*>(widget) || qobject_cast<Whexgrd::TDrawGrid*>(widget) ||
                       qobject_cast<QLineEdit*>(widget);
    if (input && widget->isVisibleTo(frmMain) && !part(widget)) {
      QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
      QVERIFY2(accessible && !accessible->text(QAccessible::Name).isEmpty(),
               widget->objectName().toLatin1().constData());
    }
  }
}

void TestMainForm::temperatureAndCounter_data() {
  QTest::addColumn<QByteArray>("registers64to69");
  QTest::addColumn<QStringList>("texts");  // temperature, counter, S, mS, uS

  // Registers 64 and 65 hold hundredths, high byte first: 0x09C4 is 2500, shown as 25.00. The
  // counter figures follow from 6 ns a count: 4294967295 * 6 is 25769803770 ns, so 25 s, 769 ms
  // and 803 us, with the rest dropped. That product does not fit in 32 bits, which this row would
  // reveal.
  QTest::newRow("25.00 and all counter bits set")
      << QByteArray::fromHex("09C4FFFFFFFF") << QStringList{"25.00", "4294967295", "25", "769", "803"};
  // One million counts are 6000000 ns, exactly 6 ms. After a read the parts show no leading zeros,
  // unlike the 00 and 000 of the start.
  QTest::newRow("0.00 and one million") << QByteArray::fromHex("0000000F4240")
                                        << QStringList{"0.00", "1000000", "0", "6", "0"};
  // 0xFFFF gives 655.35, so the temperature is read as unsigned. 123456789 * 6 is 740740734 ns,
  // shown as 740 ms and 740 us.
  QTest::newRow("655.35 and 123456789") << QByteArray::fromHex("FFFF075BCD15")
                                        << QStringList{"655.35", "123456789", "0", "740", "740"};
}

void TestMainForm::temperatureAndCounter() {
  QFETCH(QByteArray, registers64to69);
  QFETCH(QStringList, texts);
  SetRegisters(64, registers64to69);

  Main<QPushButton>("btnRefreshAll")->click();

  const QStringList shown = {Main<QLineEdit>("edtTemperature")->text(), Main<QLineEdit>("edtAccMicro")->text(),
                             Main<QLineEdit>("edtAccSec")->text(), Main<QLineEdit>("edtAccMilli")->text(),
                             Main<QLineEdit>("edtAccMicroRest")->text()};
  QCOMPARE(shown, texts);
  QCOMPARE(FLog->Messages(), QStringList());
}

void TestMainForm::retries_data() {
  QTest::addColumn<int>("retryCount");
  QTest::addColumn<int>("failingReads");
  QTest::addColumn<int>("attempts");
  QTest::addColumn<QStringList>("messages");

  // Recorded messages are the kind and the text with a bar between them. The 99 failing reads
  // below are more than any row attempts, so they stand for a device that never answers.
  const QStringList failed = {QStringLiteral("mtWarning|Read failed. Is device connected?")};
  QTest::newRow("first attempt succeeds") << 1 << 0 << 1 << QStringList();
  QTest::newRow("second attempt succeeds") << 1 << 1 << 2 << QStringList();
  QTest::newRow("one retry, all fail") << 1 << 99 << 2 << failed;
  QTest::newRow("three retries, all fail") << 3 << 99 << 4 << failed;
}

void TestMainForm::retries() {
  QFETCH(int, retryCount);
  QFETCH(int, failingReads);
  QFETCH(int, attempts);
  QFETCH(QStringList, messages);
  SetRetries(retryCount);
  FailReads(failingReads);
  // Each pause comes right after a failed attempt.
  QStringList callsAtPauses;
  // Takes the place of the hook from init(). It runs inside click(), so the call log copied here
  // shows what the program had done by the time of each pause.
  frmMain->SetReadPause([&](int delayMs) {
    FPauses << delayMs;
    callsAtPauses << Calls();
  });

  Main<QPushButton>("btnRefreshAll")->click();

  const QString read = QStringLiteral("WirelinkRead(0,0,70) ");
  // The log puts a space after each call, which lets the expected text be built by repeating.
  // WirelinkOpen stands there once: a retry reads again on the connection already open.
  QCOMPARE(Calls(), QStringLiteral("WirelinkOpen(0x378) ") + read.repeated(attempts));
  // With fewer attempts than prepared failures, each attempt fails. Three retries with 99 failures
  // give 4 attempts and 4 pauses, so there is a pause after the last failed attempt too.
  const int failed = qMin(failingReads, attempts);
  QCOMPARE(FPauses, QList<int>(failed, 30));
  for (int pause = 0; pause < failed; ++pause) {
    QCOMPARE(callsAtPauses.at(pause), QStringLiteral("WirelinkOpen(0x378) ") + read.repeated(pause + 1));
  }
  QCOMPARE(FLog->Messages(), messages);
  QVERIFY(Main<QPushButton>("btnRefreshAll")->isEnabled());
  // Override cursors are stacked, so null shows that each one set during the read was taken off
  // again, also when the read failed.
  QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
}

void TestMainForm::settingsAreFetchedAnewForEveryAttempt() {
  SetRetries(1);
  FailReads(99);
  // The first pause raises the retry count and moves the device.
  frmMain->SetReadPause([this](int delayMs) {
    // The delay is noted after this test, so the list is empty at the first pause only and the
    // settings change just once.
    if (FPauses.isEmpty()) {
      Control<QSlider>(frmSettings, "trkRetryCount")->setValue(2);
      Control<QComboBox>(frmSettings, "cbAddress")->setCurrentText(QStringLiteral("5"));
    }
    FPauses << delayMs;
  });

  Main<QPushButton>("btnRefreshAll")->click();

  // The first attempt goes to device 0. Its pause sets two retries and device 5, so two more
  // attempts follow, both at 5. With settings taken once at the click there would be two reads,
  // both at device 0.
  QCOMPARE(Calls(),
           QStringLiteral("WirelinkOpen(0x378) WirelinkRead(0,0,70) WirelinkRead(5,0,70) WirelinkRead(5,0,70) "));
  QCOMPARE(FPauses.size(), 3);
}

void TestMainForm::failedRefreshKeepsTheTextsAndZeroesTheImage() {
  // In register order: 59 seconds, 30 minutes, 21 hours, weekday 2, day 15, month 5, year 24 and
  // the control byte 0x10. No digit is above 9 and seconds and control are not zero, so both kept
  // texts and zeroed bit rows can be told from the values before.
  SetRegisters(0, QByteArray::fromHex("5930210215052410"));
  Main<QPushButton>("btnRefreshAll")->click();
  QCOMPARE(Main<QLineEdit>("edtSecond")->text(), QStringLiteral("59"));
  // Set only after the good read, which has to succeed so that there are texts to keep.
  SetRetries(1);
  FailReads(99);

  Main<QPushButton>("btnRefreshAll")->click();

  QCOMPARE(FLog->Messages(), QStringList{QStringLiteral("mtWarning|Read failed. Is device connected?")});
  const QStringList shown = {Main<QLineEdit>("edtHour")->text(),   Main<QLineEdit>("edtMinute")->text(),
                             Main<QLineEdit>("edtSecond")->text(), Main<QLineEdit>("edtDay")->text(),
                             Main<QLineEdit>("edtMonth")->text(),  Main<QLineEdit>("edtYear")->text()};
  QCOMPARE(shown, (QStringList{"21", "30", "59", "15", "05", "2024"}));
  // The image was zeroed before the read, which the next paint shows.
  QCOMPARE(BitRowText(Main<Whexgrd::TDrawGrid>("grdSeconds")), QStringLiteral("00000000"));
  QCOMPARE(BitRowText(Main<Whexgrd::TDrawGrid>("grdControl")), QStringLiteral("00000000"));
}

// The fixed text stays; why the library says the transfer failed goes
// beneath it: its own words, or the cause's general meaning when it gave none.
void TestMainForm::failureCauseShowsBeneathTheMessage_data() {
  QTest::addColumn<QString>("button");
  QTest::addColumn<int>("failingReads");
  QTest::addColumn<int>("failingWrites");
  QTest::addColumn<int>("cause");  // set in the fake, with text; 0: the fake's own
  QTest::addColumn<QByteArray>("text");
  QTest::addColumn<QString>("message");
  QTest::addColumn<QString>("detail");

  const QString readFailed = QStringLiteral("mtWarning|Read failed. Is device connected?");
  QTest::newRow("read") << "btnRefreshAll" << 99 << 0 << 0 << QByteArray() << readFailed
                        << "the fake acknowledged no read at sub-address 0";
  QTest::newRow("read, a cause of its own")
      << "btnRefreshAll" << 99 << 0 << int(WIRELINK_CAUSE_BUS_HELD_LOW) << QByteArray("SDA held low on 0x378")
      << readFailed << "SDA held low on 0x378";
  // Control characters in the library's words are shown as escapes: the byte 0x1B becomes the four
  // characters \x1b and 0x07 becomes \a. The rest of the text is unchanged.
  QTest::newRow("read, a cause quoting a path with an escape")
      << "btnRefreshAll" << 99 << 0 << int(WIRELINK_CAUSE_BUS_HELD_LOW)
      << QByteArray("SDA held low; state in /tmp/s\x1b]0;x\x07.state") << readFailed
      << "SDA held low; state in /tmp/s\\x1b]0;x\\a.state";
  // The expected text is asked of the library header's own function, so a change of its wording
  // does not break this row.
  QTest::newRow("read, a cause without words")
      << "btnRefreshAll" << 99 << 0 << int(WIRELINK_CAUSE_KERNEL_REFUSED) << QByteArray() << readFailed
      << QString::fromLatin1(WirelinkCauseText(WIRELINK_CAUSE_KERNEL_REFUSED));
  QTest::newRow("read time") << "btnReadTime" << 99 << 0 << 0 << QByteArray() << "mtWarning|Read time failed."
                             << "the fake acknowledged no read at sub-address 0";
  // One refused write is enough for the message although a retry is allowed: the retry count
  // applies to reads and not to writes.
  QTest::newRow("write") << "btnWriteTime" << 0 << 1 << 0 << QByteArray() << "mtError|Error writing at address: 0x00."
                         << "the fake refused register 0";
}

void TestMainForm::failureCauseShowsBeneathTheMessage() {
  QFETCH(QString, button);
  QFETCH(int, failingReads);
  QFETCH(int, failingWrites);
  QFETCH(int, cause);
  QFETCH(QByteArray, text);
  QFETCH(QString, message);
  QFETCH(QString, detail);
  SetRetries(1);
  FailReads(failingReads);
  fake::FailWrites(failingWrites);
  if (cause != 0) {
    fake::SetFailure(cause, text.constData());
  }

  Main<QPushButton>(button.toLatin1().constData())->click();

  // Each list must hold exactly one entry, so a second message for the same failure would be found
  // as well.
  QCOMPARE(FLog->Messages(), QStringList{message});
  QCOMPARE(FLog->Details(), QStringList{detail});
}

void TestMainForm::eachReadFetchesAndRepaintsItsPart_data() {
  QTest::addColumn<QString>("button");
  QTest::addColumn<QString>("read");
  QTest::addColumn<QStringList>("repainted");
  QTest::addColumn<QString>("failureMessage");
  QTest::addColumn<bool>("busyWhileMessageShows");

  // The read arguments are device, first register and count. Time is registers 0 to 2 and date 3
  // to 6; the control register 7 is in neither, so only Refresh All repaints its row. The 70
  // registers of the full read reach past the grid to the temperature and the counter, at 64 to
  // 69.
  QTest::newRow("Read time") << "btnReadTime"
                             << "WirelinkRead(0,0,3) " << QStringList{"grdHours", "grdMinutes", "grdSeconds"}
                             << "mtWarning|Read time failed." << false;
  QTest::newRow("Read date") << "btnReadDate"
                             << "WirelinkRead(0,3,4) " << QStringList{"grdDays", "grdMonths", "grdWeekDay", "grdYears"}
                             << "mtWarning|Read date failed." << false;
  // Refresh All tells of a failure while its button is still off and the hourglass is shown. The
  // other two have put both back before their message.
  QTest::newRow("Refresh All") << "btnRefreshAll"
                               << "WirelinkRead(0,0,70) "
                               << QStringList{"grdControl", "grdDays",    "grdHex",     "grdHours", "grdMinutes",
                                              "grdMonths",  "grdSeconds", "grdWeekDay", "grdYears"}
                               << "mtWarning|Read failed. Is device connected?" << true;
}

void TestMainForm::eachReadFetchesAndRepaintsItsPart() {
  QFETCH(QString, button);
  QFETCH(QString, read);
  QFETCH(QStringList, repainted);
  QFETCH(QString, failureMessage);
  QFETCH(bool, busyWhileMessageShows);
  auto* clicked = Main<QPushButton>(button.toLatin1().constData());
  QCoreApplication::processEvents();  // paints pending from the start
  TPaintCounter paints;
  for (const char* row : BitRows) {
    paints.Watch(Main<Whexgrd::TDrawGrid>(row)->viewport(), QLatin1String(row));
  }
  paints.Watch(Main<Whexgrd::TWHexGrid>("grdHex")->viewport(), QStringLiteral("grdHex"));

  clicked->click();

  // No events are processed between the click and this line, so the grids must have been painted
  // within the click itself. A paint merely left pending would be missing here.
  QCOMPARE(paints.Painted(), repainted);
  QCOMPARE(Calls(), QStringLiteral("WirelinkOpen(0x378) ") + read);

  // A failure is told while the controls and the cursor are as the read left them.
  SetRetries(1);
  // Two failures use up the first attempt and its one retry, so this click fails and no failure is
  // left over.
  FailReads(2);
  bool buttonEnabled = false;
  bool hourglass = false;
  // Runs while the recorded message counts as being shown. This is the only moment to see the
  // state a user would have behind the message box, as click() returns after everything is put
  // back.
  FLog->WhileShown = [&] {
    buttonEnabled = clicked->isEnabled();
    hourglass = QGuiApplication::overrideCursor() && QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor;
  };
  clicked->click();
  QCOMPARE(FLog->Messages(), QStringList{failureMessage});
  QCOMPARE(buttonEnabled, !busyWhileMessageShows);
  QCOMPARE(hourglass, busyWhileMessageShows);
  // Whatever the state was during the message, nothing stays switched off after it.
  QVERIFY(clicked->isEnabled());
  QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
}

void TestMainForm::displayAllMemorySwitchesTheRangeAndReadsOnce() {
  auto* displayAll = Main<QCheckBox>("chbDisplayAll");
  const auto* grid = Main<Whexgrd::TWHexGrid>("grdHex");

  displayAll->click();
  QVERIFY(!displayAll->isChecked());
  // Address 8 is where the RAM begins, so clearing the box hides the clock registers.
  QCOMPARE(grid->HexStartAdr(), 8);
  QCOMPARE(Calls(), QStringLiteral("WirelinkOpen(0x378) WirelinkRead(0,0,70) "));
  frmMain->grab();  // lays the grid out
  // Addresses 8 to 63 are 56 bytes, 7 rows of 8, and the heading row makes 8.
  QCOMPARE(grid->RowCount(), 8);

  displayAll->click();
  QCOMPARE(grid->HexStartAdr(), 0);
  // The log is not cleared between the clicks: the second click has added one read and no second
  // WirelinkOpen.
  QCOMPARE(Calls(), QStringLiteral("WirelinkOpen(0x378) WirelinkRead(0,0,70) WirelinkRead(0,0,70) "));
}

void TestMainForm::gridEditorFollowsTheCellEntered_data() {
  QTest::addColumn<int>("from");
  QTest::addColumn<int>("to");
  QTest::addColumn<bool>("editor");

  // 7 is the last clock register and 8 the first RAM byte, so the rows cross that border in both
  // directions and also stay on either side. Clock registers never get an editor in the grid.
  QTest::newRow("clock register to clock register") << 0 << 7 << false;
  QTest::newRow("clock register to RAM") << 7 << 8 << true;
  QTest::newRow("RAM to clock register") << 9 << 1 << false;
  QTest::newRow("RAM to RAM") << 8 << 63 << true;
}

void TestMainForm::gridEditorFollowsTheCellEntered() {
  QFETCH(int, from);
  QFETCH(int, to);
  QFETCH(bool, editor);
  auto* grid = Main<Whexgrd::TWHexGrid>("grdHex");
  frmMain->grab();  // lays the grid out
  // Puts the grid in the starting cell first, as an editor open there must close, or one missing
  // must open, on the move that follows.
  grid->SetAdr(from);

  grid->SetAdr(to);

  QCOMPARE(grid->Adr(), to);
  QCOMPARE(grid->EditorMode(), editor);
  QCOMPARE(grid->InplaceEditor()->isVisible(), editor);
}

// While the RAM has not been read (none yet, or the last read failed), an
// edit would be thrown away by the Refresh All that must come first: the
// RAM cells take none (the typed byte is refused, the cell shows its byte
// again), and the grid says why.
void TestMainForm::gridRamTakesEditsOnlyAfterARead_data() {
  QTest::addColumn<int>("goodReads");
  QTest::addColumn<bool>("lastReadFails");
  QTest::addColumn<bool>("edited");

  QTest::newRow("before any read") << 0 << false << false;
  QTest::newRow("after a failed read") << 1 << true << false;
  QTest::newRow("after a read") << 1 << false << true;
}

void TestMainForm::gridRamTakesEditsOnlyAfterARead() {
  QFETCH(int, goodReads);
  QFETCH(bool, lastReadFails);
  QFETCH(bool, edited);
  auto* grid = Main<Whexgrd::TWHexGrid>("grdHex");
  for (int i = 0; i < goodReads; ++i) Main<QPushButton>("btnRefreshAll")->click();
  if (lastReadFails) {
    SetRetries(1);
    FailReads(99);
    Main<QPushButton>("btnRefreshAll")->click();
    // Drops the message of the failed read, which was wanted. The check at the end is that the
    // typing itself causes none.
    FLog->Clear();
  }
  frmMain->grab();  // lays the grid out
  grid->setFocus();
  // Goes to the neighbouring cell first, so that the second call is a real move into the cell
  // under test.
  grid->SetAdr(udevice::RamFirst + 1);
  grid->SetAdr(udevice::RamFirst);

  // Sent to whichever widget has the focus, as real keys would be: that may be the grid or its
  // cell editor, depending on whether the cell takes edits.
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("5A"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);

  // Neither of the two expected bytes, so a handler that leaves it untouched fails the test.
  std::uint8_t shown = 0xEE;
  // Asks the handler the grid gets its bytes from, so this is the byte held by the window and not
  // the text left in an editor.
  grid->OnGetHexValue()(grid, udevice::RamFirst, shown);
  QCOMPARE(shown, edited ? 0x5A : 0x00);
  const QString why = edited ? QString() : QStringLiteral("Read the chip (Refresh All) before editing the RAM");
  QCOMPARE(grid->toolTip(), why);
  QCOMPARE(grid->accessibleDescription(), why);
  QCOMPARE(FLog->Messages(), QStringList());
}

void TestMainForm::helpShowsTheSchematicModallyAndCentred() {
  QSize size;
  QPoint centre;
  bool modal = false;
  // trigger() does not return until the modal window is closed, so the window has to be looked at
  // from within its own event loop. The timer fires there, notes what is needed and closes the
  // window; without the close the test would hang.
  QTimer::singleShot(0, frmSchematic, [&] {
    modal = QApplication::activeModalWidget() == frmSchematic;
    size = frmSchematic->size();
    centre = frmSchematic->frameGeometry().center();
    frmSchematic->close();
  });

  Main<QAction>("Help1")->trigger();

  QVERIFY(modal);
  QCOMPARE(size, QSize(481, 315));
  const QPoint screenCentre = frmSchematic->screen()->availableGeometry().center();
  // Centres are whole pixels, so an odd width or height can leave them one pixel apart.
  QVERIFY((centre - screenCentre).manhattanLength() <= 1);
  QVERIFY(!frmSchematic->isVisible());
  QCOMPARE(frmSchematic->windowTitle(), QStringLiteral("I2C Adapter Schematic (VORNAK)"));
  QVERIFY(!LoadSchematicPicture().isNull());
}

void TestMainForm::exitWithAConnectionOpenClosesItBeforeTheLibraryIsReleased() {
  Main<QPushButton>("btnRefreshAll")->click();  // opens the connection
  // Set after the read, when the connection is open and there is something for the exit to close.
  fake::Function<void (*)(void (*)())>("FakeSetUnInitializeHook")(&NoteUnInitialize);

  Main<QAction>("Exit1")->trigger();
  // Exit only closes the window. The program object is still alive, and its end below is what
  // closes the connection.
  QVERIFY(!frmMain->isVisible());
  QCOMPARE(gUnInitializeCalls, 0);  // the windows are still there
  FProgram.reset();

  QCOMPARE(gUnInitializeCalls, 1);
  // The hook found the library still bound, while the next line finds it released. Together they
  // prove the order: a release that came first would leave the connection with no function to
  // close it.
  QVERIFY(gLoadedAtUnInitialize);
  QVERIFY(!uwirelink::LibraryLoaded());
  // The global window pointers are cleared with the program, so code that runs later can test them
  // for null. The reset() in cleanup() then finds an empty pointer and does nothing.
  QCOMPARE(frmMain, nullptr);
  QCOMPARE(frmSettings, nullptr);
  QCOMPARE(frmSchematic, nullptr);
}

QTEST_MAIN(TestMainForm)
#include "uMainFormTest.moc"
