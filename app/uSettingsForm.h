// uSettingsForm: the settings dialog, and owner of the program's one bus
// connection.
//
// The dialog holds five settings in its controls: the parallel-port base
// address, the Linux I2C bus used instead of that port (none by default), the
// device sub-address, the delay between read attempts and the number of read
// retries. The settings in force are always what the controls
// show; each getter reads its control when it is called. The controls are
// filled from the settings file when the dialog is created (and the file is
// written back at once), each time it is opened and when it is cancelled; the
// file is written on OK.
//
// Every window reaches the chip through the connection's handle
// (uSettingsLink.h). The connection is opened by the first Connect or
// GetHandle that needs it and stays open until the settings are confirmed
// with OK or the dialog is destroyed. When it can't be opened, Connect shows
// its message (if any) and ends the calling operation with a silent abort
// (uAbort.h), so both must be called inside RunGuarded.
#ifndef USETTINGSFORM_H
#define USETTINGSFORM_H

#include <memory>

#include <QDialog>
#include <QString>
#include <QStringList>

#include "LinkOptions.h"
#include "wirelink.h"

class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;
class QSlider;
class TIniFile;
namespace discovery {
class KernelFiles;
}

class TfrmSettings : public QDialog {
  Q_OBJECT

 public:
  // iniFileName: the settings file; empty means the default
  // (DefaultIniFileName). choices: what the program was started with (its
  // command line): the back-end, a bus, the bench's settings; a bus among
  // them is chosen over the file's.
  explicit TfrmSettings(QWidget* parent = nullptr, const QString& iniFileName = QString(),
                        const discovery::LinkOptions& choices = {});
  ~TfrmSettings() override;

  TfrmSettings(const TfrmSettings&) = delete;
  TfrmSettings& operator=(const TfrmSettings&) = delete;

  // IniFileNameFor the running program and the per-user configuration
  // folder (QStandardPaths::AppConfigLocation, e.g. ~/.config/horalux_demo/).
  static QString DefaultIniFileName();

  // True for a program in a folder named "bin" without the bus library
  // beside it: PREFIX/bin of an installed tree or package, whose library
  // lies in PREFIX/lib... A build tree's bin folder holds the library.
  static bool IsInstalledProgram(const QString& programFile);

  // The program file's path with its extension replaced by ".ini" (or
  // ".ini" appended when it has none) for a program run from its build
  // tree or a copied folder that it can write. Otherwise (an installed
  // program, whoever runs it, or a folder it cannot write) a file of that
  // name in configFolder, which is created if missing.
  static QString IniFileNameFor(const QString& programFile, const QString& configFolder);

  // Where the dialog finds the system's I2C buses; null (the default) for the
  // real file system. Read when a dialog is made.
  static void SetKernelFiles(discovery::KernelFiles* files);

  // Reloads the file, shows the dialog modally; on OK closes the connection
  // and saves, otherwise reloads the file. True when closed with OK.
  bool ShowSettings();

  // File to controls; a missing file or key gives the defaults, silently.
  // A stored port that is no item selects the first (378), except a card's
  // base (400-FFFD), which is added, selected and shown as not found. A
  // stored I2C bus the system does not list now, or a text that names no
  // bus ("i2c-1", a relative path, one with a control character), is added,
  // selected and shown as not found; Connect opens nothing while such a text
  // is chosen.
  void LoadSettings();

  // Controls to file; the box "Could not write the settings!" with its cause
  // when that fails, after which the caller carries on.
  void SaveSettings();

  // Opens the bus connection unless one is open; see GetHandle. It opens the
  // I2C bus chosen here through i2c-dev, else the port chosen here through
  // the back-end the program was started with; what neither gives comes from
  // the WIRELINK_* variables as they are then. The options go to the library
  // as they are: the process environment is never changed.
  void Connect();

  // Closes the bus connection if one is open.
  void Disconnect();

  // Connect, then the open connection's handle.
  // Silent abort when there is no connection to give: a blank port, a bus
  // text that names no bus (with its error box, nothing opened), the library
  // missing (with its error box), or the port failing to open (with its
  // error box).
  BusHandle GetHandle();

  // Port base address: the port text read as hexadecimal, 0 when blank.
  // A text that is not hexadecimal raises ConversionError.
  int GetPortAddress() const;

  // The chosen I2C bus's device ("/dev/i2c-1"), or the stored text when it
  // names no bus; empty when the connection goes through the parallel port.
  QString GetI2cBus() const;

  // Device sub-address 0..7 (0 when the text does not convert).
  int GetDeviceAddress() const;

  // Read retries after the first attempt, within chipops::kProgramRetryRange.
  int GetRetryCount() const;

  // Pause after a failed read attempt in milliseconds, within
  // chipops::kProgramReadDelayRangeMs.
  int GetReadDelay() const;

 public slots:
  // OK: refused, with a box, while the chosen bus holds a control character,
  // which the settings file can't keep.
  void accept() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void CreateControls();
  void FormCreate(const QString& iniFileName);
  void FormDestroy();
  void BeforeDestruction() noexcept;
  void SelectPort(const QString& stored);
  void ShowPortState();
  void SelectI2cBus(const QString& stored);
  discovery::LinkOptions OpenOptions(int port) const;
  void trkDelayChange();
  void trkRetryCountChange();

  QGroupBox* GroupBox1 = nullptr;
  QComboBox* cbPorts = nullptr;
  QLabel* lblPortNotFound = nullptr;  // "E010 not found", while such a port is chosen
  QGroupBox* GroupBox4 = nullptr;
  QComboBox* cbI2cBus = nullptr;  // "None" first, then the system's buses
  QGroupBox* GroupBox2 = nullptr;
  QComboBox* cbAddress = nullptr;
  QGroupBox* GroupBox3 = nullptr;
  QLabel* lblDelay = nullptr;
  QSlider* trkDelay = nullptr;
  QLabel* lblRetryCount = nullptr;
  QSlider* trkRetryCount = nullptr;
  QFrame* Bevel1 = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancel = nullptr;

  std::unique_ptr<TIniFile> FIniFile;
  QStringList FPortsNotFound;  // cards' bases from the file that the system did not list
  // What the program was started with, as given to the constructor.
  discovery::LinkOptions FChoices;
  BusHandle FBusHandle = nullptr;  // null while no connection is open
};

// The program's one settings dialog, set by the start-up code when it creates
// the dialog and valid until exit. Created without a parent and destroyed
// before the main window and before the bus library is released
// (uwirelink::UnloadLibraryBinding), since its destruction closes an open
// connection.
extern TfrmSettings* frmSettings;

#endif  // USETTINGSFORM_H
