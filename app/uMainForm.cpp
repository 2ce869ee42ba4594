#include "uMainForm.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QSpinBox>
#include <QThread>
#include <QTimer>
#include <QVariant>

#include "ChipLink.h"
#include "ChipTexts.h"
#include "ClockRules.h"
#include "ShownText.h"
#include "TWHexGrid.h"
#include "uAbort.h"
#include "uBusyCursor.h"
#include "uConvert.h"
#include "uMessageDlg.h"
#include "uDriftForm.h"
#include "uSchematicForm.h"
#include "uSettingsLink.h"
#include "uSettingsForm.h"
#include "uWirelink.h"
#include "wirelink_results.h"

TfrmMain* frmMain = nullptr;

using namespace udevice;

namespace {

// "%.02d": at least two decimal digits.
QString TwoDigits(int value) { return QString::asprintf("%.02d", value); }

// A control's immediate repaint, as the displays want it once a read is in.
void RefreshGrid(Whexgrd::TDrawGrid* grid) { grid->viewport()->repaint(); }

// Enabling a timer (re)starts it: the next tick comes a full interval later.
void SetTimerEnabled(QTimer* timer, bool enabled) {
  if (enabled) {
    timer->start();
  } else {
    timer->stop();
  }
}

// Why a transfer failed as the library said it, for beneath the message
// that tells of the failure; empty when it gave no cause.
QString CauseText(const WirelinkFailure& failure) {
  if (failure.cause == WIRELINK_CAUSE_NONE) {
    return QString();
  }
  // The library's words may quote a path or a bus: shown escaped.
  return QString::fromStdString(chipops::ShownText(chipops::FailureSentence(failure)));
}

void SleepFor(int delayMs) { QThread::msleep(static_cast<unsigned long>(delayMs > 0 ? delayMs : 0)); }

// An edit's number for the range checks: anything that is not an integer
// counts as -1, which every range refuses.
int LenientValue(const QLineEdit* edit) { return TryStrToInt(edit->text()).value_or(-1); }

// Repaints the hex grid when it goes out of scope, however the scope is left.
class TGridRepaint {
 public:
  explicit TGridRepaint(Whexgrd::TDrawGrid* grid) : FGrid(grid) {}
  ~TGridRepaint() { RefreshGrid(FGrid); }

  TGridRepaint(const TGridRepaint&) = delete;
  TGridRepaint& operator=(const TGridRepaint&) = delete;

 private:
  Whexgrd::TDrawGrid* FGrid;
};

}  // namespace

class TfrmMain::TOperation {
 public:
  explicit TOperation(TfrmMain& form) : FForm(form) { ++FForm.FOperations; }
  ~TOperation() { --FForm.FOperations; }

  TOperation(const TOperation&) = delete;
  TOperation& operator=(const TOperation&) = delete;

 private:
  TfrmMain& FForm;
};

class TfrmMain::TBusyBracket {
 public:
  explicit TBusyBracket(TfrmMain& form) : FForm(form), FOperation(form) {}
  ~TBusyBracket() { FForm.SetControlsEnabled(true); }

  TBusyBracket(const TBusyBracket&) = delete;
  TBusyBracket& operator=(const TBusyBracket&) = delete;

 private:
  TBusyCursor FHourglass;  // set first, restored last
  TfrmMain& FForm;
  TOperation FOperation;
};

TfrmMain::TfrmMain(QWidget* parent)
    : QMainWindow(parent),
      FReadPause(SleepFor),
      FSettingsLink(std::make_unique<TSettingsLink>(FReadPause)),
      FLink(std::make_unique<chipops::ChipLink>(uwirelink::EntryPoints(), *FSettingsLink)) {
  CreateControls();
  ConnectEvents();
  FormCreate();
}

TfrmMain::~TfrmMain() {
  FormDestroy();
  // The grids outlive this destructor's body (Qt deletes children later)
  // and may still paint or move their cell; nothing of this window must
  // be reached from them then.
  grdHex->SetOnGetHexValue(nullptr);
  grdHex->SetOnSetHexValue(nullptr);
  grdHex->SetOnSelectCell(nullptr);
  for (Whexgrd::TDrawGrid* row : FBitRows) {
    row->SetOnDrawCell(nullptr);
  }
}

void TfrmMain::SetReadPause(TReadPause pause) { FReadPause = pause ? std::move(pause) : TReadPause(SleepFor); }

void TfrmMain::PerformRefreshAll() { Guarded (&TfrmMain::btnRefreshAllClick)(); }

std::function<void()> TfrmMain::Guarded(void (TfrmMain::*handler)()) {
  return [this, handler] { RunGuarded([this, handler] { (this->*handler)(); }); };
}

void TfrmMain::ConnectEvents() {
  connect(btnRefreshAll, &QPushButton::clicked, this, Guarded(&TfrmMain::btnRefreshAllClick));
  connect(btnReadTime, &QPushButton::clicked, this, Guarded(&TfrmMain::btnReadTimeClick));
  connect(btnReadDate, &QPushButton::clicked, this, Guarded(&TfrmMain::btnReadDateClick));
  connect(btnWriteTime, &QPushButton::clicked, this, Guarded(&TfrmMain::btnWriteTimeClick));
  connect(btnWriteDate, &QPushButton::clicked, this, Guarded(&TfrmMain::btnWriteDateClick));
  connect(btnWriteNVRAM, &QPushButton::clicked, this, Guarded(&TfrmMain::btnWriteNVRAMClick));
  connect(btnWriteSelected, &QPushButton::clicked, this, Guarded(&TfrmMain::btnWriteSelectedClick));
  // A check box's handler runs once for every change of its state, whoever
  // makes it: mouse, keyboard, an accessibility action or code.
  connect(chbAmPm, &QCheckBox::toggled, this, Guarded(&TfrmMain::chbAmPmClick));
  connect(chbAutoRefresh, &QCheckBox::toggled, this, Guarded(&TfrmMain::chbAutoRefreshClick));
  connect(chbDisplayAll, &QCheckBox::toggled, this, Guarded(&TfrmMain::chbDisplayAllClick));
  connect(tmrRefresh, &QTimer::timeout, this, Guarded(&TfrmMain::tmrRefreshTimer));
  connect(Settings1, &QAction::triggered, this, Guarded(&TfrmMain::Settings1Click));
  connect(Exit1, &QAction::triggered, this, Guarded(&TfrmMain::Exit1Click));
  connect(Help1, &QAction::triggered, this, Guarded(&TfrmMain::Help1Click));
  connect(Drift1, &QAction::triggered, this, Guarded(&TfrmMain::Drift1Click));
  // The grids' events are bound where the grids are made (uMainFormControls.cpp).
}

// ---- creation and destruction ------------------------------------------------

void TfrmMain::FormCreate() {
  FImage.reset();
  FBusyCount = 0;
  // The grid and the bit rows show zeros until the first read.
  EnsureImage(true);
  // The zeros are not the chip's: no RAM write until a read has filled them.
  SetRamRead(false);
  grdHex->SetHexEndAdr(RamLast);
  // Nothing is read from the device at start. The time and date edits
  // take digits only (validators set with the controls).
}

void TfrmMain::FormDestroy() { FreeImage(); }

void TfrmMain::showEvent(QShowEvent* event) {
  // Centred on the screen.
  if (QScreen* screen = this->screen()) {
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }
  QMainWindow::showEvent(event);
}

// ---- state -------------------------------------------------------------------

void TfrmMain::EnsureImage(bool clear) {
  if (!FImage) {
    FImage = std::make_unique<RegisterImage>();
  }
  if (clear) {
    FImage->fill(0);
  }
}

void TfrmMain::FreeImage() { FImage.reset(); }

void TfrmMain::SetControlsEnabled(bool enable) {
  if (enable) {
    --FBusyCount;
  }
  if (FBusyCount < 0) {
    FBusyCount = 0;
  }
  if (FBusyCount == 0 && !enable) {
    NoteFocusBeforeBusy();
  }
  if (FBusyCount == 0) {
    for (QPushButton* button : {btnRefreshAll, btnReadTime, btnWriteTime, btnReadDate, btnWriteDate}) {
      button->setEnabled(enable);
    }
    // The RAM writes also wait for the image's RAM bytes (SetRamRead).
    btnWriteNVRAM->setEnabled(enable && FRamRead);
    btnWriteSelected->setEnabled(enable && FRamRead);
    grdHex->SetEditorMode(false);
    grdHex->setEnabled(enable);
    if (enable) {
      RestoreFocusAfterBusy();
    }
  }
  if (!enable) {
    ++FBusyCount;
  }
}

// ---- reads -------------------------------------------------------------------

std::int32_t TfrmMain::ReadWithRetries(std::int32_t first, std::uint8_t* destination, std::int32_t count) {
  return Link().ReadWithRetries(first, destination, static_cast<std::uint32_t>(count));
}

void TfrmMain::SetRamRead(bool read) {
  FRamRead = read;
  // Until then the grid's RAM cells take no edits (grdHexSetHexValue): the
  // only way on, Refresh All, would throw them away. The grid says so.
  const QString why = read ? QString() : QStringLiteral("Read the chip (Refresh All) before editing the RAM");
  if (grdHex->toolTip() != why) {
    grdHex->setToolTip(why);
    grdHex->setAccessibleDescription(why);
  }
  // While busy, the end of the busy bracket applies it.
  if (FBusyCount == 0) {
    btnWriteNVRAM->setEnabled(read);
    btnWriteSelected->setEnabled(read);
  }
}

void TfrmMain::btnRefreshAllClick() {
  const TBusyBracket bracket(*this);
  SetControlsEnabled(false);
  // From here on the image no longer holds what the grid shows until the
  // read is in; the grid is repainted whichever way the read ends, so that
  // it never shows bytes other than those a write would send.
  SetRamRead(false);
  EnsureImage(true);
  const TGridRepaint gridRepaint(grdHex);
  if (ReadWithRetries(0, FImage->data(), RegisterCount) != uwirelink::BusSuccess) {
    MessageDlg(QStringLiteral("Read failed. Is device connected?"), TMsgDlgType::mtWarning,
               CauseText(Link().LastFailure()));
    return;
  }
  SetRamRead(true);
  ClockRecord record{};
  DecodeClock(*FImage, record);
  ShowTime(record);
  ShowDate(record);

  edtTemperature->setText(QString::fromStdString(chipops::TemperatureText(DecodeTemperature(*FImage))));

  const std::uint32_t counter = DecodeCounter(*FImage);
  const chipops::CounterSplit split = chipops::SplitCounter(counter);
  edtAccMicro->setText(QString::number(counter));
  edtAccSec->setText(QString::number(split.seconds));
  edtAccMilli->setText(QString::number(split.milliseconds));
  edtAccMicroRest->setText(QString::number(split.microseconds));

  // ShowTime and ShowDate repainted the other seven rows; the hex grid
  // follows when this ends.
  RefreshGrid(grdControl);
}

void TfrmMain::ReadTime(ClockRecord& record) {
  EnsureImage(false);
  ShowTimeRead(ReadWithRetries(RegSeconds, FImage->data() + RegSeconds, RegHours - RegSeconds + 1), record);
}

void TfrmMain::ShowTimeRead(std::int32_t result, ClockRecord& record) {
  if (result != uwirelink::BusSuccess) {
    MessageDlg(QStringLiteral("Read time failed."), TMsgDlgType::mtWarning, CauseText(Link().LastFailure()));
    return;
  }
  // The date fields come from whatever the image holds.
  DecodeClock(*FImage, record);
  ShowTime(record);
}

void TfrmMain::ReadDate(ClockRecord& record) {
  EnsureImage(false);
  ShowDateRead(ReadWithRetries(RegWeekDay, FImage->data() + RegWeekDay, RegYear - RegWeekDay + 1), record);
}

void TfrmMain::ShowDateRead(std::int32_t result, ClockRecord& record) {
  if (result != uwirelink::BusSuccess) {
    MessageDlg(QStringLiteral("Read date failed."), TMsgDlgType::mtWarning, CauseText(Link().LastFailure()));
    return;
  }
  DecodeClock(*FImage, record);
  ShowDate(record);
}

void TfrmMain::ReadNvram() {
  EnsureImage(false);
  SetRamRead(false);
  const TGridRepaint gridRepaint(grdHex);
  if (ReadWithRetries(RamFirst, FImage->data() + RamFirst, HORALUX_RAM_SIZE) != uwirelink::BusSuccess) {
    MessageDlg(QStringLiteral("Read NVRAM failed."), TMsgDlgType::mtWarning, CauseText(Link().LastFailure()));
    return;
  }
  SetRamRead(true);
}

void TfrmMain::btnReadTimeClick() {
  ClockRecord record{};
  ReadTime(record);
}

void TfrmMain::btnReadDateClick() {
  ClockRecord record{};
  ReadDate(record);
}

// ---- writes ------------------------------------------------------------------

void TfrmMain::ShowWarning(const QString& text) { MessageDlg(text, TMsgDlgType::mtWarning); }

void TfrmMain::ValidateClockInput(const std::string& warning) {
  if (!warning.empty()) {
    ShowWarning(QString::fromStdString(warning));
    Abort();
  }
}

void TfrmMain::ValidateTime() {
  chipops::ClockInput input;
  input.hour = LenientValue(edtHour);
  input.minute = LenientValue(edtMinute);
  input.second = LenientValue(edtSecond);
  input.hours12 = chbAmPm->isChecked();
  ValidateClockInput(chipops::ValidateTime(input));
}

void TfrmMain::ValidateDate() {
  chipops::ClockInput input;
  input.year = LenientValue(edtYear);
  input.month = LenientValue(edtMonth);
  input.day = LenientValue(edtDay);
  ValidateClockInput(chipops::ValidateDate(input));
}

void TfrmMain::EncodeEdits(RegisterImage& image) {
  chipops::ClockInput input;
  // All conversions first: one that fails leaves the image as it was.
  input.hour = StrToInt(edtHour->text());
  input.minute = StrToInt(edtMinute->text());
  input.second = StrToInt(edtSecond->text());
  input.day = StrToInt(edtDay->text());
  input.month = StrToInt(edtMonth->text());
  input.year = StrToInt(edtYear->text());
  input.hours12 = chbAmPm->isChecked();
  input.pm = cbAmPm->currentIndex() == 1;
  EncodeClock(image, chipops::ToRecord(input));
}

bool TfrmMain::WriteClockRegisters(int first, int last, std::int32_t& readResult) {
  const chipops::WriteOutcome outcome = Link().WriteRegisters(*FImage, first, last);
  if (outcome.stage == chipops::WriteOutcome::Stage::kSendRefused) {
    MessageDlg(QString::asprintf("Error writing at address: 0x%.02X.", outcome.failedRegister), TMsgDlgType::mtError,
               CauseText(outcome.failure));
    return false;
  }
  readResult = outcome.result;
  return true;
}

void TfrmMain::btnWriteTimeClick() {
  const TBusyBracket bracket(*this);
  ValidateTime();
  SetControlsEnabled(false);
  // Connected before the edits are encoded, so a port that does not open is
  // what the user hears of first.
  frmSettings->Connect();
  EncodeEdits(*FImage);
  std::int32_t readResult = uwirelink::BusSuccess;
  if (!WriteClockRegisters(RegSeconds, RegHours, readResult)) {
    return;
  }
  ClockRecord record{};
  ShowTimeRead(readResult, record);
  RefreshGrid(grdHex);
}

void TfrmMain::btnWriteDateClick() {
  const TBusyBracket bracket(*this);
  ValidateDate();
  EnsureImage(false);
  SetControlsEnabled(false);
  frmSettings->Connect();
  EncodeEdits(*FImage);
  std::int32_t readResult = uwirelink::BusSuccess;
  if (!WriteClockRegisters(RegWeekDay, RegYear, readResult)) {
    return;
  }
  ClockRecord record{};
  ShowDateRead(readResult, record);
  RefreshGrid(grdHex);
}

void TfrmMain::btnWriteNVRAMClick() {
  const TBusyBracket bracket(*this);
  SetControlsEnabled(false);
  EnsureImage(false);
  // The button is disabled while the RAM bytes are not the chip's; the
  // check stands for any other way in.
  if (!FRamRead) {
    Abort();
  }
  // The whole RAM in one write of the library's groups, then read back.
  const chipops::WriteOutcome outcome = Link().SendBlock(RamFirst, FImage->data() + RamFirst, HORALUX_RAM_SIZE);
  if (outcome.stage != chipops::WriteOutcome::Stage::kDone) {
    MessageDlg(QStringLiteral("Write NVRAM failed."), TMsgDlgType::mtError, CauseText(outcome.failure));
    return;
  }
  ReadNvram();
  RefreshGrid(grdHex);
}

void TfrmMain::btnWriteSelectedClick() {
  const TBusyBracket bracket(*this);
  SetControlsEnabled(false);
  EnsureImage(false);
  if (!FRamRead) {
    Abort();
  }
  // The character column names the first address of the next row, past
  // the grid's range after the last row: only bytes the grid shows are
  // written.
  const int address = grdHex->Adr();
  if (address < grdHex->HexStartAdr() || address > grdHex->HexEndAdr()) {
    ShowWarning(QStringLiteral("Select a byte in the grid first."));
    Abort();
  }
  // One register in its own transaction, as the time and date go; the RAM
  // is read back after it.
  const chipops::WriteOutcome outcome = Link().SendRegisters(*FImage, address, address);
  if (outcome.stage != chipops::WriteOutcome::Stage::kDone) {
    MessageDlg(QString::asprintf("Error writing at address 0x%.02X.", address), TMsgDlgType::mtError,
               CauseText(outcome.failure));
    return;
  }
  ReadNvram();
  RefreshGrid(grdHex);
}

// ---- displays ----------------------------------------------------------------

void TfrmMain::ShowTime(const ClockRecord& record) {
  chbAmPm->setChecked(record.Hours12 != 0);
  // Also when the box did not change.
  chbAmPmClick();
  cbAmPm->setCurrentIndex(chbAmPm->isChecked() ? record.PM : 0);
  edtHour->setText(TwoDigits(record.Hour));
  edtMinute->setText(TwoDigits(record.Minute));
  edtSecond->setText(TwoDigits(record.Second));
  for (int reg = RegSeconds; reg <= RegHours; ++reg) {
    RefreshGrid(FBitRows[reg]);
  }
}

void TfrmMain::ShowDate(const ClockRecord& record) {
  edtDay->setText(TwoDigits(record.Day));
  edtMonth->setText(TwoDigits(record.Month));
  edtYear->setText(TwoDigits(record.Year + 2000));
  // The day of the week has no edit of its own: only its bit row shows it.
  for (int reg = RegWeekDay; reg <= RegYear; ++reg) {
    RefreshGrid(FBitRows[reg]);
  }
}

void TfrmMain::chbAmPmClick() { cbAmPm->setEnabled(chbAmPm->isChecked()); }

void TfrmMain::DoDrawRegisterBit(Whexgrd::TDrawGrid* Sender, Whexgrd::TGridCanvas& Canvas, std::int32_t ACol,
                                 std::int32_t, const QRect& Rect, Whexgrd::TGridDrawState) {
  QString text;
  const int reg = Sender->property("Tag").toInt();
  if (FImage && reg >= 0 && reg < RegisterCount) {
    // Column 0 shows bit 7, column 7 bit 0.
    const int bit = 7 - ACol;
    text = ((*FImage)[static_cast<std::size_t>(reg)] >> bit) & 1 ? QStringLiteral("1") : QStringLiteral("0");
  }
  Canvas.SetBrushColor(palette().color(QPalette::Base));
  Canvas.SetFontColor(Qt::black);
  Canvas.TextRect(Rect, Rect.left() + 3, Rect.top() + 1, text);
}

// ---- automatic refresh -----------------------------------------------------------

void TfrmMain::chbAutoRefreshClick() {
  const bool on = chbAutoRefresh->isChecked();
  edtAutoRefresh->setEnabled(!on);
  lblAutoEvery->setEnabled(!on);
  lblAutoSeconds->setEnabled(!on);
  tmrRefresh->setInterval(edtAutoRefresh->value() * 1000);
  SetTimerEnabled(tmrRefresh, on);
  // While it is on, the box holds one level of the busy count.
  SetControlsEnabled(!on);
}

void TfrmMain::tmrRefreshTimer() {
  // A tick while another operation's message waits for the user would
  // open the connection a second time; the next tick reads.
  if (FOperations != 0) return;
  const TBusyBracket bracket(*this);
  SetControlsEnabled(false);
  SetTimerEnabled(tmrRefresh, false);
  // The handler itself, not the button's click(), which a disabled button
  // ignores. A silent abort leaves from here and the timer stays off.
  btnRefreshAllClick();
  SetTimerEnabled(tmrRefresh, chbAutoRefresh->isChecked());
}

// ---- the hex grid --------------------------------------------------------------

void TfrmMain::chbDisplayAllClick() {
  grdHex->SetHexStartAdr(chbDisplayAll->isChecked() ? DisplayAllStart : RamFirst);
  btnRefreshAllClick();
}

void TfrmMain::grdHexGetHexValue(Whexgrd::TWHexGrid*, std::int32_t AAdr, std::uint8_t& Value) {
  if (FImage && AAdr >= 0 && AAdr < RegisterCount) {
    Value = (*FImage)[static_cast<std::size_t>(AAdr)];
  }
}

void TfrmMain::grdHexSetHexValue(Whexgrd::TWHexGrid*, std::int32_t AAdr, std::uint8_t Value) {
  EnsureImage(false);
  // Only the RAM and what lies beyond it take edits, and only once the chip
  // has been read (SetRamRead); the clock registers are set through the time
  // and date edits.
  if (FRamRead && AAdr > LastClockReg && AAdr < RegisterCount) {
    (*FImage)[static_cast<std::size_t>(AAdr)] = Value;
  } else {
    // Refused: the cell shows its byte again.
    if (!FRamRead && AAdr > LastClockReg) QApplication::beep();
    RefreshGrid(grdHex);
  }
}

void TfrmMain::grdHexSelectCell(Whexgrd::TDrawGrid*, std::int32_t ACol, std::int32_t ARow, bool&) {
  // The editor follows the cell being entered: on for the RAM, off for the
  // clock registers. (Adr would still name the cell being left.) Every
  // cell can be selected.
  grdHex->SetEditorMode(grdHex->CellToAdr(ACol, ARow) > LastClockReg);
}

// ---- menu ----------------------------------------------------------------------

void TfrmMain::Settings1Click() { frmSettings->ShowSettings(); }

void TfrmMain::Exit1Click() { close(); }

void TfrmMain::Help1Click() { frmSchematic->exec(); }

void TfrmMain::Drift1Click() {
  if (!FDriftForm) {
    // The drift window polls only between this window's operations, and
    // never while a dialog (a message, the settings) waits for the user;
    // each poll is an operation of its own, so that nothing else enters the
    // connection while a message of the poll's waits (and its abort leaves
    // the count right).
    FDriftForm = new TfrmDrift(
        [this](const std::function<void()>& poll) {
          if (FOperations != 0 || QApplication::activeModalWidget() != nullptr) return false;
          const TOperation operation(*this);
          poll();
          return true;
        },
        this);
  }
  FDriftForm->show();
  FDriftForm->raise();
  FDriftForm->activateWindow();
}
