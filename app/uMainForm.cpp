#include "uMainForm.h"

#include <QAction>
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

#include "TWHexGrid.h"
#include "uAbort.h"
#include "uBusyCursor.h"
#include "uMessageDlg.h"
#include "uSchematicForm.h"
#include "uSettingsForm.h"
#include "uWirelink.h"

TfrmMain* frmMain = nullptr;

using namespace udevice;

namespace {

// "%.02d": at least two decimal digits.
QString TwoDigits(int value)
{
    return QString::asprintf("%.02d", value);
}

// A control's immediate repaint, as the displays want it once a read is in.
void RefreshGrid(Whexgrd::TDrawGrid* grid)
{
    grid->viewport()->repaint();
}

// Enabling a timer (re)starts it: the next tick comes a full interval later.
void SetTimerEnabled(QTimer* timer, bool enabled)
{
    if (enabled) {
        timer->start();
    } else {
        timer->stop();
    }
}

void SleepFor(int delayMs)
{
    QThread::msleep(static_cast<unsigned long>(delayMs > 0 ? delayMs : 0));
}

}  // namespace

class TfrmMain::TBusyBracket {
public:
    explicit TBusyBracket(TfrmMain& form) : FForm(form) {}
    ~TBusyBracket() { FForm.SetControlsEnabled(true); }

    TBusyBracket(const TBusyBracket&) = delete;
    TBusyBracket& operator=(const TBusyBracket&) = delete;

private:
    TBusyCursor FHourglass;  // set first, restored last
    TfrmMain& FForm;
};

TfrmMain::TfrmMain(QWidget* parent) : QMainWindow(parent), FReadPause(SleepFor)
{
    CreateControls();
    ConnectEvents();
    FormCreate();
}

TfrmMain::~TfrmMain()
{
    FormDestroy();
    // The grids outlive this destructor's body (Qt deletes children later)
    // and may still paint or move their cell; nothing of this window must
    // be reached from them then.
    grdHex->SetOnGetHexValue(nullptr);
    grdHex->SetOnSelectCell(nullptr);
    for (Whexgrd::TDrawGrid* row : FBitRows) {
        row->SetOnDrawCell(nullptr);
    }
}

void TfrmMain::SetReadPause(TReadPause pause)
{
    FReadPause = pause ? std::move(pause) : TReadPause(SleepFor);
}

void TfrmMain::PerformRefreshAll()
{
    Guarded(&TfrmMain::btnRefreshAllClick)();
}

std::function<void()> TfrmMain::Guarded(void (TfrmMain::*handler)())
{
    return [this, handler] { RunGuarded([this, handler] { (this->*handler)(); }); };
}

void TfrmMain::ConnectEvents()
{
    connect(btnRefreshAll, &QPushButton::clicked, this, Guarded(&TfrmMain::btnRefreshAllClick));
    connect(btnReadTime, &QPushButton::clicked, this, Guarded(&TfrmMain::btnReadTimeClick));
    connect(btnReadDate, &QPushButton::clicked, this, Guarded(&TfrmMain::btnReadDateClick));
    connect(chbAmPm, &QCheckBox::clicked, this, Guarded(&TfrmMain::chbAmPmClick));
    connect(chbAutoRefresh, &QCheckBox::clicked, this, Guarded(&TfrmMain::chbAutoRefreshClick));
    connect(chbDisplayAll, &QCheckBox::clicked, this, Guarded(&TfrmMain::chbDisplayAllClick));
    connect(tmrRefresh, &QTimer::timeout, this, Guarded(&TfrmMain::tmrRefreshTimer));
    connect(Settings1, &QAction::triggered, this, Guarded(&TfrmMain::Settings1Click));
    connect(Exit1, &QAction::triggered, this, Guarded(&TfrmMain::Exit1Click));
    connect(Help1, &QAction::triggered, this, Guarded(&TfrmMain::Help1Click));
    // The grids' events are bound where the grids are made (uMainFormControls.cpp).
}

// ---- creation and destruction ------------------------------------------------

void TfrmMain::FormCreate()
{
    FImage.reset();
    FBusyCount = 0;
    // The grid and the bit rows show zeros until the first read.
    EnsureImage(true);
    grdHex->SetHexEndAdr(RamLast);
    // Nothing is read from the device at start. The time and date edits
    // take digits only (validators set with the controls).
}

void TfrmMain::FormDestroy()
{
    FreeImage();
}

void TfrmMain::showEvent(QShowEvent* event)
{
    // Centred on the screen.
    if (QScreen* screen = this->screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    QMainWindow::showEvent(event);
}

// ---- state -------------------------------------------------------------------

void TfrmMain::EnsureImage(bool clear)
{
    if (!FImage) {
        FImage = std::make_unique<RegisterImage>();
    }
    if (clear) {
        FImage->fill(0);
    }
}

void TfrmMain::FreeImage()
{
    FImage.reset();
}

void TfrmMain::SetControlsEnabled(bool enable)
{
    if (enable) {
        --FBusyCount;
    }
    if (FBusyCount < 0) {
        FBusyCount = 0;
    }
    if (FBusyCount == 0) {
        for (QPushButton* button :
             {btnRefreshAll, btnWriteNVRAM, btnWriteSelected, btnReadTime, btnWriteTime, btnReadDate, btnWriteDate}) {
            button->setEnabled(enable);
        }
        grdHex->SetEditorMode(false);
        grdHex->setEnabled(enable);
    }
    if (!enable) {
        ++FBusyCount;
    }
}

// ---- reads -------------------------------------------------------------------

std::int32_t TfrmMain::ReadWithRetries(std::int32_t first, std::uint8_t* destination, std::int32_t count)
{
    std::int32_t attempt = 0;
    for (;;) {
        // Both fetched anew on every attempt, the device address first.
        const int subAddress = frmSettings->GetDeviceAddress();
        const BusHandle handle = frmSettings->GetHandle();
        const std::int32_t result = uwirelink::ReadBuffer(handle, subAddress, first, destination,
                                                          static_cast<std::uint32_t>(count), nullptr, 0);
        if (result == uwirelink::BusSuccess) {
            return result;
        }
        FReadPause(frmSettings->GetReadDelay());
        ++attempt;
        if (!(frmSettings->GetRetryCount() >= attempt)) {
            return result;
        }
    }
}

void TfrmMain::btnRefreshAllClick()
{
    const TBusyBracket bracket(*this);
    SetControlsEnabled(false);
    EnsureImage(true);
    if (ReadWithRetries(0, FImage->data(), RegisterCount) != uwirelink::BusSuccess) {
        MessageDlg(QStringLiteral("Read failed. Is device connected?"), TMsgDlgType::mtWarning);
        return;
    }
    ClockRecord record{};
    DecodeClock(*FImage, record);
    ShowTime(record);
    ShowDate(record);

    const std::uint16_t temperature = DecodeTemperature(*FImage);
    edtTemperature->setText(QString::asprintf("%.02f", temperature / 100.0));

    // One count is 6 ns: t is the counter's time in microseconds.
    const std::uint32_t counter = DecodeCounter(*FImage);
    const std::uint64_t micros = std::uint64_t{counter} * 6 / 1000;
    edtAccMicro->setText(QString::number(counter));
    edtAccSec->setText(QString::number(micros / 1000000));
    edtAccMilli->setText(QString::number(micros % 1000000 / 1000));
    edtAccMicroRest->setText(QString::number(micros % 1000));

    // ShowTime and ShowDate repainted the other seven rows.
    RefreshGrid(grdHex);
    RefreshGrid(grdControl);
}

void TfrmMain::ReadTime(ClockRecord& record)
{
    EnsureImage(false);
    if (ReadWithRetries(RegSeconds, FImage->data() + RegSeconds, RegHours - RegSeconds + 1) !=
        uwirelink::BusSuccess) {
        MessageDlg(QStringLiteral("Read time failed."), TMsgDlgType::mtWarning);
        return;
    }
    // The date fields come from whatever the image holds.
    DecodeClock(*FImage, record);
    ShowTime(record);
}

void TfrmMain::ReadDate(ClockRecord& record)
{
    EnsureImage(false);
    if (ReadWithRetries(RegWeekDay, FImage->data() + RegWeekDay, RegYear - RegWeekDay + 1) !=
        uwirelink::BusSuccess) {
        MessageDlg(QStringLiteral("Read date failed."), TMsgDlgType::mtWarning);
        return;
    }
    DecodeClock(*FImage, record);
    ShowDate(record);
}

void TfrmMain::ReadNvram()
{
    EnsureImage(false);
    if (ReadWithRetries(RamFirst, FImage->data() + RamFirst, RamLast - RamFirst + 1) != uwirelink::BusSuccess) {
        MessageDlg(QStringLiteral("Read NVRAM failed."), TMsgDlgType::mtWarning);
    }
}

void TfrmMain::btnReadTimeClick()
{
    ClockRecord record{};
    ReadTime(record);
}

void TfrmMain::btnReadDateClick()
{
    ClockRecord record{};
    ReadDate(record);
}

// ---- displays ----------------------------------------------------------------

void TfrmMain::ShowTime(const ClockRecord& record)
{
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

void TfrmMain::ShowDate(const ClockRecord& record)
{
    edtDay->setText(TwoDigits(record.Day));
    edtMonth->setText(TwoDigits(record.Month));
    edtYear->setText(TwoDigits(record.Year + 2000));
    // The day of the week has no edit of its own: only its bit row shows it.
    for (int reg = RegWeekDay; reg <= RegYear; ++reg) {
        RefreshGrid(FBitRows[reg]);
    }
}

void TfrmMain::chbAmPmClick()
{
    cbAmPm->setEnabled(chbAmPm->isChecked());
}

void TfrmMain::DoDrawRegisterBit(Whexgrd::TDrawGrid* Sender, Whexgrd::TGridCanvas& Canvas, std::int32_t ACol,
                                 std::int32_t, const QRect& Rect, Whexgrd::TGridDrawState)
{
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

void TfrmMain::chbAutoRefreshClick()
{
    const bool on = chbAutoRefresh->isChecked();
    edtAutoRefresh->setEnabled(!on);
    lblAutoEvery->setEnabled(!on);
    lblAutoSeconds->setEnabled(!on);
    tmrRefresh->setInterval(edtAutoRefresh->value() * 1000);
    SetTimerEnabled(tmrRefresh, on);
    // While it is on, the box holds one level of the busy count.
    SetControlsEnabled(!on);
}

void TfrmMain::tmrRefreshTimer()
{
    const TBusyBracket bracket(*this);
    SetControlsEnabled(false);
    SetTimerEnabled(tmrRefresh, false);
    // The handler itself, not the button's click(), which a disabled button
    // ignores. A silent abort leaves from here and the timer stays off.
    btnRefreshAllClick();
    SetTimerEnabled(tmrRefresh, chbAutoRefresh->isChecked());
}

// ---- the hex grid --------------------------------------------------------------

void TfrmMain::chbDisplayAllClick()
{
    grdHex->SetHexStartAdr(chbDisplayAll->isChecked() ? DisplayAllStart : RamFirst);
    btnRefreshAllClick();
}

void TfrmMain::grdHexGetHexValue(Whexgrd::TWHexGrid*, std::int32_t AAdr, std::uint8_t& Value)
{
    if (FImage && AAdr >= 0 && AAdr < RegisterCount) {
        Value = (*FImage)[static_cast<std::size_t>(AAdr)];
    }
}

void TfrmMain::grdHexSelectCell(Whexgrd::TDrawGrid*, std::int32_t ACol, std::int32_t ARow, bool&)
{
    // The editor follows the cell being entered: on for the RAM, off for the
    // clock registers. (Adr would still name the cell being left.) Every
    // cell can be selected.
    grdHex->SetEditorMode(grdHex->CellToAdr(ACol, ARow) > LastClockReg);
}

// ---- menu ----------------------------------------------------------------------

void TfrmMain::Settings1Click()
{
    frmSettings->ShowSettings();
}

void TfrmMain::Exit1Click()
{
    close();
}

void TfrmMain::Help1Click()
{
    frmSchematic->exec();
}
