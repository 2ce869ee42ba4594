// uMainForm: the program's main window. It reads the clock chip over the bus
// connection of the settings dialog (uSettingsForm.h) into its register
// image and shows what the image holds: time, date and 12-hour state in
// edits, the bits of registers 0 to 7 in eight bit rows, the temperature, the
// accumulative counter, and registers 0 (or 8) to 63 in the hex grid.
//
// Everything runs on the GUI thread inside the event handlers, each of which
// runs its body through RunGuarded (uAbort.h). Device operations other than
// the two Read buttons run inside the busy bracket: hourglass cursor and the
// operation controls disabled, both restored however the operation ends.
//
// The window is laid out in code (uMainFormControls.cpp); each control's
// object name is its member's name, by which the tests find it.
#ifndef UMAINFORM_H
#define UMAINFORM_H

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <QMainWindow>
#include <QPointer>

#include "TDrawGrid.h"
#include "uDevice.h"
#include "wirelink.h"

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QShowEvent;
class QSpinBox;
class QTimer;
class TfrmDrift;
class TSettingsLink;

namespace chipops {
class ChipLink;
}

namespace Whexgrd {
class TWHexGrid;
}

class TfrmMain : public QMainWindow {
  Q_OBJECT

 public:
  explicit TfrmMain(QWidget* parent = nullptr);
  ~TfrmMain() override;

  TfrmMain(const TfrmMain&) = delete;
  TfrmMain& operator=(const TfrmMain&) = delete;

  // What follows a failed read attempt: a pause of the given milliseconds,
  // by default a sleep of the GUI thread. An empty pause restores the
  // default.
  using TReadPause = std::function<void(int delayMs)>;
  void SetReadPause(TReadPause pause);

  // Refresh All as a click of its button does it, guarded as every event
  // handler is.
  void PerformRefreshAll();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // Hourglass from its construction; its end re-enables the operation
  // controls (SetControlsEnabled(true)) and restores the cursor. The work
  // inside disables the controls itself.
  class TBusyBracket;
  // Counts an operation under way (FOperations) for its lifetime: the busy
  // bracket's count alone, without the hourglass and the controls, for the
  // drift window's short polls.
  class TOperation;

  void CreateControls();
  void CreateMenu();
  void CreateTimeGroup();
  void CreateDateGroup();
  void CreateAutoRefreshGroup();
  void CreateDisplays();
  void CreateMemoryControls();
  void CreateRegisterRows();
  void SetTabOrder();
  void ConnectEvents();

  // Binds a handler so that its body runs through RunGuarded.
  std::function<void()> Guarded(void (TfrmMain::*handler)());

  void FormCreate();
  void FormDestroy();

  void EnsureImage(bool clear);
  void FreeImage();
  void SetControlsEnabled(bool enable);
  // Around the controls' disabling: a control that had the focus gets it
  // back when they are enabled again (Qt hands it to the next control when
  // the focused one is disabled, where a second Space would act on it).
  void NoteFocusBeforeBusy();
  void RestoreFocusAfterBusy();

  // The chip's shared operations (ChipLink.h) on the settings dialog's
  // connection and settings, pausing with FReadPause after a failed read.
  // Every read and write of the window goes through it.
  chipops::ChipLink& Link() { return *FLink; }
  std::int32_t ReadWithRetries(std::int32_t first, std::uint8_t* destination, std::int32_t count);
  void ShowTime(const udevice::ClockRecord& record);
  void ShowDate(const udevice::ClockRecord& record);
  void ReadTime(udevice::ClockRecord& record);
  void ReadDate(udevice::ClockRecord& record);
  // What a read of the time (or the date) into the image ended with: the
  // decoded values shown, or the warning that it failed.
  void ShowTimeRead(std::int32_t result, udevice::ClockRecord& record);
  void ShowDateRead(std::int32_t result, udevice::ClockRecord& record);
  void ReadNvram();

  // Writes.
  void ShowWarning(const QString& text);
  // Shows a check's warning, if any, and then ends the operation silently.
  void ValidateClockInput(const std::string& warning);
  void ValidateTime();
  void ValidateDate();
  void EncodeEdits(udevice::RegisterImage& image);
  // Sends the image's registers first..last one byte at a time and reads
  // them back into the image (ChipLink::WriteRegisters). At the first refusal
  // it says which register and returns false; otherwise readResult is the
  // read-back's result.
  bool WriteClockRegisters(int first, int last, std::int32_t& readResult);
  // Whether the image's RAM bytes came from the chip: set by a successful
  // read of the RAM range, cleared at start-up and by every read of it that
  // fails or is cut short. Write NVRAM and Write Selected stay disabled
  // while it is clear, so that a zeroed or partly read image never reaches
  // the chip.
  void SetRamRead(bool read);

  // Event handlers.
  void btnRefreshAllClick();
  void btnReadTimeClick();
  void btnReadDateClick();
  void btnWriteTimeClick();
  void btnWriteDateClick();
  void btnWriteNVRAMClick();
  void btnWriteSelectedClick();
  void chbAmPmClick();
  void chbAutoRefreshClick();
  void tmrRefreshTimer();
  void chbDisplayAllClick();
  void DoDrawRegisterBit(Whexgrd::TDrawGrid* Sender, Whexgrd::TGridCanvas& Canvas, std::int32_t ACol, std::int32_t ARow,
                         const QRect& Rect, Whexgrd::TGridDrawState State);
  void grdHexGetHexValue(Whexgrd::TWHexGrid* Sender, std::int32_t AAdr, std::uint8_t& Value);
  void grdHexSetHexValue(Whexgrd::TWHexGrid* Sender, std::int32_t AAdr, std::uint8_t Value);
  void grdHexSelectCell(Whexgrd::TDrawGrid* Sender, std::int32_t ACol, std::int32_t ARow, bool& CanSelect);
  void Settings1Click();
  void Exit1Click();
  void Help1Click();
  void Drift1Click();

  // Menu.
  QMenu* File1 = nullptr;
  QAction* Settings1 = nullptr;
  QAction* N1 = nullptr;
  QAction* Exit1 = nullptr;
  QAction* Help1 = nullptr;
  QAction* Drift1 = nullptr;
  TfrmDrift* FDriftForm = nullptr;  // made at its first use; a child of this window

  // "Time (hh:mm:ss)"
  QGroupBox* grpTime = nullptr;
  QLineEdit* edtHour = nullptr;
  QLineEdit* edtMinute = nullptr;
  QLineEdit* edtSecond = nullptr;
  QCheckBox* chbAmPm = nullptr;
  QComboBox* cbAmPm = nullptr;
  QPushButton* btnReadTime = nullptr;
  QPushButton* btnWriteTime = nullptr;

  // "Date (dd/MM/yyyy)"
  QGroupBox* grpDate = nullptr;
  QLineEdit* edtDay = nullptr;
  QLineEdit* edtMonth = nullptr;
  QLineEdit* edtYear = nullptr;
  QPushButton* btnReadDate = nullptr;
  QPushButton* btnWriteDate = nullptr;

  // "Auto-refresh Time/Date"
  QGroupBox* grpAutoRefresh = nullptr;
  QCheckBox* chbAutoRefresh = nullptr;
  QLabel* lblAutoEvery = nullptr;
  QSpinBox* edtAutoRefresh = nullptr;
  QLabel* lblAutoSeconds = nullptr;
  QTimer* tmrRefresh = nullptr;

  // Temperature and "Accumulative"
  QLabel* lblTemperature = nullptr;
  QLineEdit* edtTemperature = nullptr;
  QGroupBox* grpAccumulative = nullptr;
  QLineEdit* edtAccMicro = nullptr;
  QLineEdit* edtAccSec = nullptr;
  QLineEdit* edtAccMilli = nullptr;
  QLineEdit* edtAccMicroRest = nullptr;

  // The memory
  QPushButton* btnRefreshAll = nullptr;
  QCheckBox* chbDisplayAll = nullptr;
  QPushButton* btnWriteNVRAM = nullptr;
  QPushButton* btnWriteSelected = nullptr;
  Whexgrd::TWHexGrid* grdHex = nullptr;

  // "Registers": one bit row per register 0..7, indexed by the row's tag.
  QGroupBox* grpRegisters = nullptr;
  QLabel* lblBit7 = nullptr;
  QLabel* lblBit0 = nullptr;
  Whexgrd::TDrawGrid* grdSeconds = nullptr;
  Whexgrd::TDrawGrid* grdMinutes = nullptr;
  Whexgrd::TDrawGrid* grdHours = nullptr;
  Whexgrd::TDrawGrid* grdWeekDay = nullptr;
  Whexgrd::TDrawGrid* grdDays = nullptr;
  Whexgrd::TDrawGrid* grdMonths = nullptr;
  Whexgrd::TDrawGrid* grdYears = nullptr;
  Whexgrd::TDrawGrid* grdControl = nullptr;
  std::array<Whexgrd::TDrawGrid*, udevice::LastClockReg + 1> FBitRows{};

  std::unique_ptr<udevice::RegisterImage> FImage;  // null while absent
  std::int32_t FBusyCount = 0;
  std::int32_t FOperations = 0;  // busy brackets open: an operation is under way
  bool FRamRead = false;
  QPointer<QWidget> FFocusBeforeBusy;
  TReadPause FReadPause;
  std::unique_ptr<TSettingsLink> FSettingsLink;  // asks the settings dialog; pauses with FReadPause
  std::unique_ptr<chipops::ChipLink> FLink;
};

// The program's main window, set by the start-up code when it creates the
// window and valid until exit.
extern TfrmMain* frmMain;

#endif  // UMAINFORM_H
