// The main window's frame, menu and controls, laid out at fixed positions in
// the window's client area below the menu bar.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPalette>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QValidator>
#include <QVariant>
#include <QWidget>

#include "TWHexGrid.h"
#include "uAbort.h"
#include "uControls.h"
#include "uMainForm.h"

using namespace udevice;

namespace {

// These are the outer sizes in pixels, and the window cannot be resized. The menu bar lies inside
// the window, so the client area is lower than FormHeight by the bar's height. Controls are placed
// by absolute numbers, so a wider or taller one must still fit in here.
constexpr int FormWidth = 427;
constexpr int FormHeight = 490;

// Left column: time, date, auto-refresh, temperature, counter.
constexpr int LeftX = 8;
// The left column spans x 8 to 178; the hex grid is placed back from RightEdge (427 - 8 = 419), so
// a wider grid grows towards this column.
constexpr int LeftWidth = 170;
// Right column: Refresh All, the hex grid, the register bits.
constexpr int RightEdge = FormWidth - 8;

constexpr int EditHeight = 21;
constexpr int ButtonHeight = 25;
// A bit row is BitCellHeight plus a one-pixel frame above and below, 17 in all; BitRowStep of 19
// therefore leaves two pixels between rows. Raise the step along with the cell height.
constexpr int BitCellWidth = 12;
constexpr int BitCellHeight = 15;
constexpr int BitRowStep = 19;

// The families are tried in order, so the second serves where the first is not installed. The 8 is
// in points, while the layout is in pixels.
QFont FormFont() { return QFont({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans")}, 8); }

// Works on its own copy, so the font of the control it was taken from stays as it is.
QFont Bold(QFont font) {
  font.setBold(true);
  return font;
}

// The parent owns the group box. The geometry is relative to that parent, and controls put in the
// group are placed relative to the group in turn.
QGroupBox* NewGroup(QWidget* parent, const char* name, const QString& caption, const QRect& geometry) {
  auto* group = new QGroupBox(caption, parent);
  group->setObjectName(QLatin1String(name));
  group->setGeometry(geometry);
  return group;
}

// The starting text goes in through the constructor, so it counts as unmodified and is there
// before a caller attaches a validator.
QLineEdit* NewEdit(QWidget* parent, const char* name, const QString& accessibleName, const QString& text,
                   const QRect& geometry) {
  auto* edit = new QLineEdit(text, parent);
  edit->setObjectName(QLatin1String(name));
  edit->setAccessibleName(accessibleName);
  edit->setGeometry(geometry);
  return edit;
}

// What the user may type into an edit: at most maxLength characters, and
// with digitsOnly only the digits 0-9. It limits the user's edits only, never
// the text the window puts in (QLineEdit's own maxLength cuts that too, and a
// chip's 100 minutes would then show as a plausible 10): QLineEdit clears
// its modified flag on setText, before it validates the new text. A longer
// text set so can be shortened, not lengthened; a paste that would exceed the
// limit is refused whole.
class TTypingLimit final : public QValidator {
 public:
  // The edit is also the validator's QObject parent: it deletes the validator, so FEdit cannot
  // outlive what it points to.
  TTypingLimit(QLineEdit* edit, int maxLength, bool digitsOnly)
      : QValidator(edit), FEdit(edit), FMaxLength(maxLength), FDigitsOnly(digitsOnly) {}

  // Answers only Acceptable or Invalid, never Intermediate. QLineEdit refuses a user's edit that
  // comes out Invalid, so the text stays as it was before the keystroke or paste.
  State validate(QString& input, int&) const override {
    // Text set by the window leaves the edit unmodified and passes at any length: "100" put into a
    // two-character edit is shown whole.
    if (!FEdit->isModified()) {
      return Acceptable;
    }
    // With a limit of 2, typing a third digit after "12" makes the size 3 and is refused.
    if (input.size() > FMaxLength) {
      return Invalid;
    }
    if (FDigitsOnly) {
      for (const QChar c : input) {
        // Compared with the ASCII range because QChar::isDigit would also let through the decimal
        // digits of other scripts.
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
          return Invalid;
        }
      }
    }
    // An empty edit gets here too, and so does "99" in the hour edit. Neither presence nor range
    // is checked, so whoever reads the text must do that.
    return Acceptable;
  }

 private:
  const QLineEdit* FEdit;
  const int FMaxLength;
  const bool FDigitsOnly;
};

// A time or date edit: digits only from the keyboard, at most maxLength of them.
QLineEdit* NewNumberEdit(QWidget* parent, const char* name, const QString& accessibleName, const QString& text,
                         int maxLength, const QRect& geometry) {
  QLineEdit* edit = NewEdit(parent, name, accessibleName, text, geometry);
  // setValidator does not take ownership; the edit given to the constructor as parent is what
  // frees the validator.
  edit->setValidator(new TTypingLimit(edit, maxLength, true));
  return edit;
}

// Read-only stops the user's typing, not setText from the code. The edit still takes the focus, so
// its text can be selected and copied, and it has a place in the tab order.
QLineEdit* NewReadOnlyEdit(QWidget* parent, const char* name, const QString& accessibleName, const QString& text,
                           const QRect& geometry) {
  QLineEdit* edit = NewEdit(parent, name, accessibleName, text, geometry);
  edit->setReadOnly(true);
  return edit;
}

// Space and Enter press it while it has the focus.
QPushButton* NewButton(QWidget* parent, const char* name, const QString& caption, const QRect& geometry) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(QLatin1String(name));
  button->setGeometry(geometry);
  // Qt turns this on by itself only for buttons inside a QDialog. In this main window Enter would
  // do nothing on a focused button without it; Space works either way.
  button->setAutoDefault(true);
  return button;
}

QCheckBox* NewCheckBox(QWidget* parent, const char* name, const QString& caption, const QPoint& position) {
  auto* box = new QCheckBox(caption, parent);
  box->setObjectName(QLatin1String(name));
  box->move(position);
  // Only a position is given, so the size has to be fitted to the caption; otherwise a long
  // caption could be cut off.
  box->adjustSize();
  return box;
}

// A bold separator between the fields of a time or a date.
QLabel* NewSeparator(QWidget* parent, const char* name, const QString& text, const QLineEdit* before) {
  // Created without a position, because the place depends on the label's width, which is known
  // only once the bold font is set and the size adjusted.
  QLabel* label = NewLabel(parent, name, text, {});
  label->setFont(Bold(label->font()));
  label->adjustSize();
  const QRect edit = before->geometry();
  // Centres the label in the 8-pixel gap that the layout leaves between two edits. QRect::right()
  // is the last pixel inside, hence the + 1: the hour edit at x 12, 26 wide, ends at 37, the gap
  // runs from 38 to 45, and a label 4 wide lands at 40.
  label->move(edit.right() + 1 + (8 - label->width()) / 2, edit.top() + (edit.height() - label->height()) / 2);
  return label;
}

}  // namespace

// Builds everything in an order the parts depend on. The central widget must exist before the
// groups, which ask for it through centralWidget(); the register rows take their position from the
// hex grid and the Write NVRAM button; the tab order needs every control. Changing the order would
// dereference null members.
void TfrmMain::CreateControls() {
  setObjectName(QStringLiteral("frmMain"));
  setWindowTitle(QStringLiteral("Horalux SMBUS Test"));
  // CustomizeWindowHint drops the default title bar buttons, so each wanted one is listed.
  // Maximize is left out, since the size is fixed.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  setFixedSize(FormWidth, FormHeight);
  // Children take the font from the window, so it is set before they exist.
  setFont(FormFont());
  // The window background takes the button colour, and children inherit this palette. Like the
  // font, it is set before they are made.
  QPalette buttonFace = palette();
  buttonFace.setColor(QPalette::Window, buttonFace.color(QPalette::Button));
  setPalette(buttonFace);
  setAutoFillBackground(true);

  CreateMenu();
  auto* client = new QWidget(this);
  client->setObjectName(QStringLiteral("client"));
  // The main window takes ownership of the client widget and places it below the menu bar, so y 0
  // in the groups' coordinates is just under the menu.
  setCentralWidget(client);
  CreateTimeGroup();
  CreateDateGroup();
  CreateAutoRefreshGroup();
  CreateDisplays();
  CreateMemoryControls();
  CreateRegisterRows();
  SetTabOrder();
}

// Must run while the controls are still enabled, since disabling the focused one moves the focus
// at once. If the focus is on something not listed here, such as the hour edit, nothing is noted
// and the later restore does nothing.
void TfrmMain::NoteFocusBeforeBusy() {
  QWidget* focused = QApplication::focusWidget();
  const QList<QWidget*> disabled = {btnRefreshAll, btnWriteNVRAM, btnWriteSelected, btnReadTime,
                                    btnWriteTime,  btnReadDate,   btnWriteDate,     grdHex};
  FFocusBeforeBusy = nullptr;
  for (QWidget* control : disabled) {
    // The focus may be in a child of a control, such as the editor inside the hex grid. The
    // control itself is noted then, not the child.
    if (focused != nullptr && (focused == control || control->isAncestorOf(focused))) {
      FFocusBeforeBusy = control;
    }
  }
}

void TfrmMain::RestoreFocusAfterBusy() {
  // The pointer is a QPointer, so it is null if the control was destroyed meanwhile. A control can
  // also still be disabled, as the write buttons are after a failed RAM read, and the focus is not
  // requested while another window is active.
  if (FFocusBeforeBusy && FFocusBeforeBusy->isEnabled() && isActiveWindow()) {
    FFocusBeforeBusy->setFocus(Qt::OtherFocusReason);
  }
  // Cleared even when the focus was not given back, so that a later call cannot act on an old
  // note.
  FFocusBeforeBusy = nullptr;
}

// Tab walks the left column top to bottom, then the right one. The bit rows
// only show bits and take no focus; screen readers read them as tables.
void TfrmMain::SetTabOrder() {
  // A new control that takes the focus needs its place in this list. Disabled ones may stay in it,
  // like cbAmPm at the start, because Tab skips them.
  const QList<QWidget*> order = {
      edtHour,         edtMinute,      edtSecond,      cbAmPm,      chbAmPm,       btnReadTime,
      btnWriteTime,    edtDay,         edtMonth,       edtYear,     btnReadDate,   btnWriteDate,
      chbAutoRefresh,  edtAutoRefresh, edtTemperature, edtAccMicro, edtAccSec,     edtAccMilli,
      edtAccMicroRest, btnRefreshAll,  chbDisplayAll,  grdHex,      btnWriteNVRAM, btnWriteSelected,
  };
  // Each call links one control behind its predecessor, so the pairs must go from first to last:
  // 24 controls make 23 links. Starting at 1 keeps i - 1 valid.
  for (qsizetype i = 1; i < order.size(); ++i) {
    QWidget::setTabOrder(order.at(i - 1), order.at(i));
  }
}

// Only creates the menu entries; no handler is attached here. Clock drift and Help sit directly on
// the bar as actions, so a click triggers them without opening a menu.
void TfrmMain::CreateMenu() {
  QMenuBar* mnuMain = menuBar();
  mnuMain->setObjectName(QStringLiteral("mnuMain"));
  // Inside the window on every desktop, so that the window's size holds.
  mnuMain->setNativeMenuBar(false);

  File1 = mnuMain->addMenu(QStringLiteral("&File"));
  File1->setObjectName(QStringLiteral("File1"));
  Settings1 = File1->addAction(QStringLiteral("Settings..."));
  Settings1->setObjectName(QStringLiteral("Settings1"));
  N1 = File1->addSeparator();
  N1->setObjectName(QStringLiteral("N1"));
  Exit1 = File1->addAction(QStringLiteral("E&xit"));
  Exit1->setObjectName(QStringLiteral("Exit1"));
  Drift1 = mnuMain->addAction(QStringLiteral("Clock &drift"));
  Drift1->setObjectName(QStringLiteral("Drift1"));
  Help1 = mnuMain->addAction(QStringLiteral("&Help"));
  Help1->setObjectName(QStringLiteral("Help1"));
}

// Coordinates are relative to the group box. The edits are 26 wide and start 34 apart, which
// leaves the 8-pixel gap that NewSeparator centres its colon in.
void TfrmMain::CreateTimeGroup() {
  grpTime = NewGroup(centralWidget(), "grpTime", QStringLiteral("Time (hh:mm:ss)"), {LeftX, 4, LeftWidth, 104});
  edtHour =
      NewNumberEdit(grpTime, "edtHour", QStringLiteral("Hour"), QStringLiteral("00"), 2, {12, 20, 26, EditHeight});
  NewSeparator(grpTime, "lblHourMinute", QStringLiteral(":"), edtHour);
  edtMinute =
      NewNumberEdit(grpTime, "edtMinute", QStringLiteral("Minute"), QStringLiteral("00"), 2, {46, 20, 26, EditHeight});
  NewSeparator(grpTime, "lblMinuteSecond", QStringLiteral(":"), edtMinute);
  edtSecond =
      NewNumberEdit(grpTime, "edtSecond", QStringLiteral("Second"), QStringLiteral("00"), 2, {80, 20, 26, EditHeight});

  cbAmPm = new QComboBox(grpTime);
  cbAmPm->setObjectName(QStringLiteral("cbAmPm"));
  cbAmPm->setGeometry(112, 20, 46, EditHeight);
  cbAmPm->addItems({QStringLiteral("AM"), QStringLiteral("PM")});
  cbAmPm->setCurrentIndex(0);
  // Starts disabled to match the 12-hour check box, which starts unchecked: AM or PM has no
  // meaning in 24-hour form.
  cbAmPm->setEnabled(false);
  // The combo box has no label of its own, so screen readers get the group's title.
  cbAmPm->setAccessibleName(grpTime->title());
  chbAmPm = NewCheckBox(grpTime, "chbAmPm", QStringLiteral("12-Hours format"), {12, 48});

  btnReadTime = NewButton(grpTime, "btnReadTime", QStringLiteral("Read"), {12, 72, 70, ButtonHeight});
  btnWriteTime = NewButton(grpTime, "btnWriteTime", QStringLiteral("Write"), {88, 72, 70, ButtonHeight});
}

// Same column positions as the time group, with a wider last edit because the year has four
// digits. There is no check box row, so the buttons sit 24 pixels higher and the group is that
// much lower in height.
void TfrmMain::CreateDateGroup() {
  grpDate = NewGroup(centralWidget(), "grpDate", QStringLiteral("Date (dd/MM/yyyy)"), {LeftX, 116, LeftWidth, 80});
  edtDay = NewNumberEdit(grpDate, "edtDay", QStringLiteral("Day"), QStringLiteral("01"), 2, {12, 20, 26, EditHeight});
  NewSeparator(grpDate, "lblDayMonth", QStringLiteral("/"), edtDay);
  edtMonth =
      NewNumberEdit(grpDate, "edtMonth", QStringLiteral("Month"), QStringLiteral("01"), 2, {46, 20, 26, EditHeight});
  NewSeparator(grpDate, "lblMonthYear", QStringLiteral("/"), edtMonth);
  edtYear =
      NewNumberEdit(grpDate, "edtYear", QStringLiteral("Year"), QStringLiteral("2004"), 4, {80, 20, 40, EditHeight});

  btnReadDate = NewButton(grpDate, "btnReadDate", QStringLiteral("Read"), {12, 48, 70, ButtonHeight});
  btnWriteDate = NewButton(grpDate, "btnWriteDate", QStringLiteral("Write"), {88, 48, 70, ButtonHeight});
}

void TfrmMain::CreateAutoRefreshGroup() {
  grpAutoRefresh = NewGroup(centralWidget(), "grpAutoRefresh", QStringLiteral("Auto-refresh Time/Date"),
                            {LeftX, 204, LeftWidth, 72});
  chbAutoRefresh = NewCheckBox(grpAutoRefresh, "chbAutoRefresh", QStringLiteral("Enabled"), {12, 20});

  lblAutoEvery = NewLabel(grpAutoRefresh, "lblAutoEvery", QStringLiteral("Every:"), {12, 46});
  edtAutoRefresh = new QSpinBox(grpAutoRefresh);
  edtAutoRefresh->setObjectName(QStringLiteral("edtAutoRefresh"));
  edtAutoRefresh->setAccessibleName(QStringLiteral("Every"));
  edtAutoRefresh->setGeometry(48, 42, 62, EditHeight);
  // The minimum of 1 matters because a QTimer with interval 0 fires whenever the event loop is
  // idle. The maximum, 999999 seconds, is 999,999,000 milliseconds and still fits in a 32-bit int.
  edtAutoRefresh->setRange(1, 999999);
  edtAutoRefresh->setValue(1);
  lblAutoEvery->setBuddy(edtAutoRefresh);
  lblAutoSeconds = NewLabel(grpAutoRefresh, "lblAutoSeconds", QStringLiteral("second(s)"), {114, 46});

  // Neither started nor given an interval here, so creating the controls causes no refresh.
  tmrRefresh = new QTimer(this);
  tmrRefresh->setObjectName(QStringLiteral("tmrRefresh"));
}

void TfrmMain::CreateDisplays() {
  QWidget* client = centralWidget();
  lblTemperature = NewLabel(client, "lblTemperature", QStringLiteral("Temperature"), {LeftX + 4, 291});
  edtTemperature = NewReadOnlyEdit(client, "edtTemperature", QStringLiteral("Temperature"), QStringLiteral("0.00"),
                                   {LeftX + 88, 288, 70, EditHeight});
  // QPalette::Base is what an edit fills its background with; giving it the button colour makes
  // this one blend into the window as a display.
  QPalette buttonFace = edtTemperature->palette();
  buttonFace.setColor(QPalette::Base, buttonFace.color(QPalette::Button));
  edtTemperature->setPalette(buttonFace);
  lblTemperature->setBuddy(edtTemperature);

  grpAccumulative = NewGroup(client, "grpAccumulative", QStringLiteral("Accumulative"), {LeftX, 318, LeftWidth, 112});
  edtAccMicro = NewReadOnlyEdit(grpAccumulative, "edtAccMicro", QStringLiteral("Counter"), QStringLiteral("0"),
                                {12, 24, 146, EditHeight});
  // The first field is a reference to the member pointer, so the loop below can create each edit
  // and store it in its member.
  struct Part {
    QLineEdit*& edit;
    const char* name;
    const char* labelName;
    const char* caption;
    const char* text;
    int x;
    int width;
  };
  // The three edits line up with the counter above, which spans 12 to 158: 12 + 40 = 52, a gap of
  // 7, 59 + 46 = 105, a gap of 7, 112 + 46 = 158.
  const Part parts[] = {
      {edtAccSec, "edtAccSec", "lblAccSec", "S", "00", 12, 40},
      {edtAccMilli, "edtAccMilli", "lblAccMilli", "mS", "000", 59, 46},
      {edtAccMicroRest, "edtAccMicroRest", "lblAccMicroRest", "uS", "000", 112, 46},
  };
  for (const Part& part : parts) {
    const QString caption = QString::fromLatin1(part.caption);
    QLabel* label = NewLabel(grpAccumulative, part.labelName, caption, {part.x, 56});
    // Assigned through the reference, so this sets edtAccSec, edtAccMilli or edtAccMicroRest
    // itself. It has to come before the label's setBuddy, which uses the new edit.
    part.edit = NewReadOnlyEdit(grpAccumulative, part.name, caption, QString::fromLatin1(part.text),
                                {part.x, 72, part.width, EditHeight});
    label->setBuddy(part.edit);
  }
  edtAccSec->setValidator(new TTypingLimit(edtAccSec, 2, false));
}

// Handlers first, then range and options, then the size worked out from the resulting cells. The
// buttons and, later, the register rows are placed from that size, so a change to the grid's font
// or columns moves them all.
void TfrmMain::CreateMemoryControls() {
  QWidget* client = centralWidget();
  grdHex = new Whexgrd::TWHexGrid(client);
  grdHex->setObjectName(QStringLiteral("grdHex"));
  grdHex->setAccessibleName(QStringLiteral("Memory"));
  // Bound before anything can make the grid fill its editor.
  grdHex->SetOnGetHexValue([this](Whexgrd::TWHexGrid* Sender, std::int32_t AAdr, std::uint8_t& Value) {
    // Value is the grid's own variable, passed on by reference, so the byte the handler stores
    // reaches the grid. CanSelect in the selection handler below works the same way.
    RunGuarded([&] { grdHexGetHexValue(Sender, AAdr, Value); });
  });
  grdHex->SetOnSetHexValue([this](Whexgrd::TWHexGrid* Sender, std::int32_t AAdr, std::uint8_t Value) {
    RunGuarded([&] { grdHexSetHexValue(Sender, AAdr, Value); });
  });
  grdHex->SetOnSelectCell([this](Whexgrd::TDrawGrid* Sender, std::int32_t ACol, std::int32_t ARow, bool& CanSelect) {
    RunGuarded([&] { grdHexSelectCell(Sender, ACol, ARow, CanSelect); });
  });
  grdHex->SetHexColCount(8);
  grdHex->SetHexStartAdr(DisplayAllStart);
  grdHex->SetHexEndAdr(RamLast);
  grdHex->SetAutoSizeCells(true);
  grdHex->SetAutoSizeForm(false);
  // Added to the options the grid already has. With the editor always shown, the grid may ask for
  // a byte without any action of the user.
  grdHex->SetOptions(grdHex->Options() | Whexgrd::goEditing | Whexgrd::goAlwaysShowEditor);
  // Sized below to show everything; scroll bars shown before the first
  // layout would otherwise stay, as the content then fits only without them.
  grdHex->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  grdHex->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  grdHex->setFrameShape(QFrame::Box);
  grdHex->setFrameShadow(QFrame::Plain);
  grdHex->setLineWidth(1);
  grdHex->SetAdr(0);

  // Sized to show the whole range without scroll bars: the cells as the
  // grid sizes them from its font, the lines between them, and the frame
  // (which stands for the last lines).
  const Whexgrd::THexLayout cells = grdHex->CellLayout();
  const int columns = grdHex->HexColCount();
  // The division rounds down, so one row is added for that and one for the heading: addresses 0 to
  // 63 in 8 columns give 63 / 8 + 2 = 9 rows.
  const int rows = (RamLast - DisplayAllStart) / columns + 2;
  const int lines = grdHex->GridLineWidth();
  // The address column, the byte columns and the character column make columns + 2 in all, with
  // columns + 1 lines between them; the final 2 is the frame, one pixel on each side.
  const int width =
      cells.AddressColWidth + columns * cells.ByteColWidth + cells.CharColWidth + (columns + 1) * lines + 2;
  const int height = cells.RowHeight * rows + (rows - 1) * lines + 2;
  grdHex->setGeometry(RightEdge - width, 38, width, height);

  const int left = grdHex->x();
  btnRefreshAll = NewButton(client, "btnRefreshAll", QStringLiteral("Refresh All"), {left, 6, 80, ButtonHeight});
  chbDisplayAll = NewCheckBox(client, "chbDisplayAll", QStringLiteral("Display all memory"), {left + 92, 10});
  // Agrees with the range set above, which starts at DisplayAllStart; the two must be changed
  // together.
  chbDisplayAll->setChecked(true);

  const int buttonsY = grdHex->geometry().bottom() + 6;
  // Two buttons with 6 pixels between them. If the grid's width is odd the division drops a pixel,
  // and as the right button is placed from RightEdge, it goes into the gap: a width of 201 gives
  // two of 97 and a gap of 7.
  const int buttonWidth = (width - 6) / 2;
  btnWriteNVRAM =
      NewButton(client, "btnWriteNVRAM", QStringLiteral("Write NVRAM"), {left, buttonsY, buttonWidth, ButtonHeight});
  btnWriteSelected = NewButton(client, "btnWriteSelected", QStringLiteral("Write Selected"),
                               {RightEdge - buttonWidth, buttonsY, buttonWidth, ButtonHeight});
}

// Needs the hex grid and btnWriteNVRAM in their final places, because the group starts below that
// button and is as wide as the grid.
void TfrmMain::CreateRegisterRows() {
  const int left = grdHex->x();
  const int top = btnWriteNVRAM->geometry().bottom() + 6;
  grpRegisters = NewGroup(centralWidget(), "grpRegisters", QStringLiteral("Registers"),
                          {left, top, RightEdge - left, 34 + 8 * BitRowStep + 6});

  // The rows: a box around 8 cells and the 7 lines between them.
  const int gridWidth = 8 * BitCellWidth + 7 + 2;
  // 15 + 2 = 17 pixels, the 2 being the frame. The captions get the same height, so they are
  // centred on their rows.
  const int gridHeight = BitCellHeight + 2;
  // Worked out from the right: 24 pixels stay free beside the rows, and the captions end 8 pixels
  // before them.
  const int gridX = grpRegisters->width() - 24 - gridWidth;
  const int labelRight = gridX - 8;

  struct Row {
    Whexgrd::TDrawGrid*& grid;
    const char* name;
    const char* labelName;
    const char* caption;
  };
  // The position in this table is the register number: the first row gets tag 0 and shows register
  // 0, the last shows register 7. Reordering the rows would put captions on the wrong registers,
  // and a ninth would overrun FBitRows.
  const Row rows[] = {
      {grdSeconds, "grdSeconds", "lblSeconds", "SECONDS"},
      {grdMinutes, "grdMinutes", "lblMinutes", "MINUTES"},
      {grdHours, "grdHours", "lblHours", "HOURS"},
      {grdWeekDay, "grdWeekDay", "lblWeekDay", "DAY"},
      {grdDays, "grdDays", "lblDays", "DATE"},
      {grdMonths, "grdMonths", "lblMonths", "MONTH"},
      {grdYears, "grdYears", "lblYears", "YEAR"},
      {grdControl, "grdControl", "lblControl", "CONTROL"},
  };
  const QFont bold = Bold(grpRegisters->font());
  int tag = 0;
  for (const Row& row : rows) {
    const int y = 34 + tag * BitRowStep;
    auto* grid = new Whexgrd::TDrawGrid(grpRegisters);
    grid->setObjectName(QLatin1String(row.name));
    // All eight rows share one draw handler, which receives the grid as Sender; the tag is how a
    // row is matched to its register.
    grid->setProperty("Tag", tag);
    grid->SetFixedRows(0);
    grid->SetFixedCols(0);
    grid->SetColCount(8);
    grid->SetRowCount(1);
    grid->SetDefaultColWidth(BitCellWidth);
    grid->SetDefaultRowHeight(BitCellHeight);
    // The grid paints no cell content of its own, so what a cell shows comes from
    // DoDrawRegisterBit.
    grid->SetDefaultDrawing(false);
    grid->SetOnDrawCell([this](Whexgrd::TDrawGrid* Sender, Whexgrd::TGridCanvas& Canvas, std::int32_t ACol,
                               std::int32_t ARow, const QRect& Rect, Whexgrd::TGridDrawState State) {
      RunGuarded([&] { DoDrawRegisterBit(Sender, Canvas, ACol, ARow, Rect, State); });
    });
    grid->SetOptions({});
    grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->setFrameShape(QFrame::Box);
    grid->setFrameShadow(QFrame::Plain);
    grid->setLineWidth(1);
    // Shows bits, takes no input.
    grid->setFocusPolicy(Qt::NoFocus);
    grid->setGeometry(gridX, y, gridWidth, gridHeight);

    auto* label = new QLabel(QLatin1String(row.caption), grpRegisters);
    label->setObjectName(QLatin1String(row.labelName));
    label->setFont(bold);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setGeometry(8, y, labelRight - 8, gridHeight);
    label->setBuddy(grid);
    grid->setAccessibleName(label->text());

    row.grid = grid;
    // The same grid is reachable by its named member and by register number; the parent group owns
    // it, and both are plain pointers.
    FBitRows[static_cast<std::size_t>(tag)] = grid;
    ++tag;
  }

  // Bit numbers above the leftmost and the rightmost column.
  const auto columnLabel = [&](const char* name, const char* text, int column) {
    QLabel* label = NewLabel(grpRegisters, name, QLatin1String(text), {});
    label->setFont(bold);
    label->adjustSize();
    // One pixel for the frame, then 13 per column, a cell and its line: column 7 starts at gridX +
    // 1 + 91.
    const int cellX = gridX + 1 + column * (BitCellWidth + 1);
    label->move(cellX + (BitCellWidth - label->width()) / 2, 34 - label->height() - 1);
    return label;
  };
  // The highest bit is on the left, so column c stands for bit 7 - c. The drawing of the cells has
  // to follow the same order.
  lblBit7 = columnLabel("lblBit7", "7", 0);
  lblBit0 = columnLabel("lblBit0", "0", 7);
}
