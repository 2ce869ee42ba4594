#include "uSettingsForm.h"

#include <cstdint>
#include <exception>
#include <initializer_list>
#include <string>

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QSlider>
#include <QStandardPaths>

#include "Backends.h"
#include "ChipLink.h"
#include "HoraluxHardware.h"
#include "I2cBuses.h"
#include "NumberText.h"
#include "OpenFailure.h"
#include "PortList.h"
#include "ShownText.h"
#include "uAbort.h"
#include "uControls.h"
#include "uConvert.h"
#include "uIniFile.h"
#include "uMessageDlg.h"
#include "uWirelink.h"

TfrmSettings* frmSettings = nullptr;

namespace {

// Settings file: sections, keys and the values in force without a file (the
// read retries' defaults are those of every front end, ChipLink.h).
const QString PortSection = QStringLiteral("Port");
const QString DeviceSection = QStringLiteral("Device");
const QString ReadSection = QStringLiteral("Read");
const QString AddressKey = QStringLiteral("Address");
const QString DelayKey = QStringLiteral("Delay");
const QString RetriesCountKey = QStringLiteral("RetriesCount");
// The Linux I2C bus used instead of the port, kept apart from Address so that
// a file without it reads as before: no bus.
const QString I2cBusKey = QStringLiteral("I2cBus");
const QString DefaultPort = QString::fromStdString(chipops::PortText(HORALUX_PORT_BASE_DEFAULT));
const QString DefaultDevice = QStringLiteral("0");

constexpr int ClientWidth = 314;
constexpr int ClientHeight = 278;
constexpr int ButtonsTop = 244;  // the bevel 16 above
constexpr int ComboHeight = 21;  // a drop-down list's height in the dialog's font

discovery::KernelFiles* gKernelFiles = nullptr;  // null: the host's

// The I2C bus item's text: "i2c-1: SMBus I801 adapter at efa0", or its
// device's path when that is not /dev/i2c-N. The device and the adapter's
// name come from the system or the settings file: shown escaped.
QString BusText(const QString& device, const QString& adapter) {
  const QString prefix = QStringLiteral("/dev/");
  QString text = device.startsWith(prefix + QStringLiteral("i2c-")) ? device.mid(prefix.size()) : device;
  return Shown(adapter.isEmpty() ? text : text + QStringLiteral(": ") + adapter);
}

// The device a bus text names ("3" and "/dev/i2c-3" name /dev/i2c-3), or
// empty for a text that names none: not a bus number or an absolute path,
// or holding a control character.
QString BusDevice(const QString& text) {
  if (HoldsControlCharacter(text)) return QString();
  return QString::fromStdString(discovery::I2cBusPath(text.toStdString()));
}

// What the program was started on: its choices, completed from the
// variables as they are now.
discovery::LinkOptions StartOptions(const discovery::LinkOptions& choices) {
  return discovery::WithDefaults(choices, discovery::VariablesAsOptions());
}

// Adds every port the back-end reaches that the list does not hold yet (a PCI
// Express card's, say), after the legacy bases already in it, in their
// upper-case hexadecimal form, so the settings file keeps its format.
void AddOtherPorts(QComboBox* list, const discovery::LinkOptions& options) {
  for (const chipops::PortInfo& port : chipops::ListPorts(chipops::ChosenSystem(chipops::HostSystem(), options))) {
    const QString text = QString::fromStdString(chipops::PortText(port.base));
    if (list->findText(text, Qt::MatchFixedString) < 0) list->addItem(text);
  }
}

// A card's base as the settings file holds it (hexadecimal digits only), or
// 0 for any other text: an ISA base that is no parallel port (a serial
// port's 2F8) is no choice to keep.
unsigned CardBase(const QString& text) {
  const std::string digits = text.trimmed().toStdString();
  unsigned long base = 0;
  if (digits.size() > 4 || !chipops::ParseDigits(digits, 16, base)) return 0;
  return base >= HORALUX_CARD_BASE_FIRST && base <= HORALUX_PORT_BASE_LAST ? static_cast<unsigned>(base) : 0;
}

// Selects the item whose whole text equals text, letter case ignored; the
// first item when none does.
void SelectItem(QComboBox* list, const QString& text) {
  const int index = list->findText(text, Qt::MatchFixedString);
  list->setCurrentIndex(index >= 0 ? index : 0);
}

QSlider* NewTrackBar(QWidget* parent, const char* name, const QRect& geometry, chipops::SettingRange range,
                     int tickInterval, int position) {
  auto* bar = new QSlider(Qt::Horizontal, parent);
  bar->setObjectName(QLatin1String(name));
  bar->setGeometry(geometry);
  bar->setRange(range.first, range.last);
  bar->setTickInterval(tickInterval);
  bar->setTickPosition(QSlider::TicksAbove);
  bar->setValue(position);
  return bar;
}

}  // namespace

TfrmSettings::TfrmSettings(QWidget* parent, const QString& iniFileName, const discovery::LinkOptions& choices)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      FChoices(choices) {
  CreateControls();
  FormCreate(iniFileName);
}

TfrmSettings::~TfrmSettings() {
  BeforeDestruction();
  FormDestroy();
}

void TfrmSettings::CreateControls() {
  setObjectName(QStringLiteral("frmSettings"));
  setWindowTitle(QStringLiteral("Settings"));
  setFixedSize(ClientWidth, ClientHeight);
  // Children take the font from the dialog, so it is set before they exist.
  setFont(QFont({QStringLiteral("MS Sans Serif"), QStringLiteral("DejaVu Sans")}, 8));
  QPalette buttonFace = palette();
  buttonFace.setColor(QPalette::Window, buttonFace.color(QPalette::Button));
  setPalette(buttonFace);
  setAutoFillBackground(true);

  GroupBox1 = new QGroupBox(QStringLiteral("LPT Port Address"), this);
  GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
  GroupBox1->setGeometry(8, 12, 113, 53);
  cbPorts = new QComboBox(GroupBox1);
  cbPorts->setObjectName(QStringLiteral("cbPorts"));
  cbPorts->setGeometry(20, 20, 77, ComboHeight);
  for (const unsigned base : std::initializer_list<unsigned> HORALUX_PORT_BASES) {
    cbPorts->addItem(QString::number(base, 16).toUpper());
  }
  AddOtherPorts(cbPorts, StartOptions(FChoices));
  cbPorts->setCurrentIndex(0);
  cbPorts->setAccessibleName(GroupBox1->title());
  lblPortNotFound = NewLabel(this, "lblPortNotFound", QString(), {16, 70});
  lblPortNotFound->hide();
  connect(cbPorts, &QComboBox::currentIndexChanged, this, [this] { ShowPortState(); });

  GroupBox2 = new QGroupBox(QStringLiteral("Device Address"), this);
  GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
  GroupBox2->setGeometry(8, 92, 113, 53);
  cbAddress = new QComboBox(GroupBox2);
  cbAddress->setObjectName(QStringLiteral("cbAddress"));
  cbAddress->setGeometry(24, 20, 65, ComboHeight);
  for (int subAddress = 0; subAddress <= HORALUX_SUB_ADDRESS_LAST; ++subAddress) {
    cbAddress->addItem(QString::number(subAddress));
  }
  cbAddress->setCurrentIndex(0);
  cbAddress->setAccessibleName(GroupBox2->title());

  GroupBox3 = new QGroupBox(QStringLiteral("Read Retries"), this);
  GroupBox3->setObjectName(QStringLiteral("GroupBox3"));
  GroupBox3->setGeometry(128, 12, 177, 133);
  lblDelay = NewLabel(GroupBox3, "lblDelay", QStringLiteral("Delay between reads (ms):"), {16, 20});
  trkDelay = NewTrackBar(GroupBox3, "trkDelay", {11, 36, 150, 33}, chipops::kProgramReadDelayRangeMs, 10,
                         chipops::kDefaultReadDelayMs);
  trkDelay->setAccessibleName(QStringLiteral("Delay between reads (ms)"));
  lblDelay->setBuddy(trkDelay);
  lblRetryCount = NewLabel(GroupBox3, "lblRetryCount", QStringLiteral("Number of retries:"), {16, 76});
  trkRetryCount = NewTrackBar(GroupBox3, "trkRetryCount", {11, 92, 150, 33}, chipops::kProgramRetryRange, 5,
                              chipops::kDefaultRetries);
  trkRetryCount->setAccessibleName(QStringLiteral("Number of retries"));
  lblRetryCount->setBuddy(trkRetryCount);

  // Below the others and made after them, so that the keyboard reaches it
  // after them, as the eye does.
  GroupBox4 = new QGroupBox(QStringLiteral("I2C Bus"), this);
  GroupBox4->setObjectName(QStringLiteral("GroupBox4"));
  GroupBox4->setGeometry(8, 152, 297, 53);
  cbI2cBus = new QComboBox(GroupBox4);
  cbI2cBus->setObjectName(QStringLiteral("cbI2cBus"));
  cbI2cBus->setGeometry(12, 20, 273, ComboHeight);
  cbI2cBus->addItem(QStringLiteral("None: the LPT port above"));
  discovery::HostFiles hostFiles;
  for (const discovery::I2cBus& bus : discovery::I2cBuses(gKernelFiles ? *gKernelFiles : hostFiles)) {
    const QString device = QString::fromStdString(bus.Device());
    cbI2cBus->addItem(BusText(device, QString::fromStdString(bus.name)), device);
  }
  cbI2cBus->setCurrentIndex(0);
  cbI2cBus->setAccessibleName(GroupBox4->title());
  // The port is not used while a bus is chosen.
  connect(cbI2cBus, &QComboBox::currentIndexChanged, this, [this] {
    cbPorts->setEnabled(cbI2cBus->currentIndex() <= 0);
    ShowPortState();
  });

  Bevel1 = new QFrame(this);
  Bevel1->setObjectName(QStringLiteral("Bevel1"));
  Bevel1->setFrameShape(QFrame::HLine);
  Bevel1->setFrameShadow(QFrame::Sunken);
  Bevel1->setGeometry(8, ButtonsTop - 16, 297, 3);

  btnOK = new QPushButton(QStringLiteral("&OK"), this);
  btnOK->setObjectName(QStringLiteral("btnOK"));
  btnOK->setGeometry(145, ButtonsTop, 75, 25);
  btnOK->setDefault(true);
  btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  btnCancel->setGeometry(225, ButtonsTop, 75, 25);

  connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(trkDelay, &QSlider::valueChanged, this, [this] { RunGuarded([this] { trkDelayChange(); }); });
  connect(trkRetryCount, &QSlider::valueChanged, this, [this] { RunGuarded([this] { trkRetryCountChange(); }); });
  trkDelayChange();
  trkRetryCountChange();
}

void TfrmSettings::FormCreate(const QString& iniFileName) {
  FIniFile = std::make_unique<TIniFile>(iniFileName.isEmpty() ? DefaultIniFileName() : iniFileName);
  LoadSettings();
  // A bus the program was started on (--bus, or the two variables) is the
  // choice now, over the file's.
  const discovery::LinkOptions start = StartOptions(FChoices);
  const discovery::BackendInfo* backend = start.ChosenBackend();
  if (backend != nullptr && !backend->parallelPort && !start.i2cBus.empty()) {
    SelectI2cBus(QFile::decodeName(start.i2cBus.c_str()));
  }
  // After every start the file holds the settings in force in their
  // normal form: list texts in the list's letter case, numbers in range.
  SaveSettings();
}

void TfrmSettings::FormDestroy() { FIniFile.reset(); }

void TfrmSettings::BeforeDestruction() noexcept {
  try {
    Disconnect();
  } catch (...) {
    // The handle is cleared all the same; a destructor can pass nothing on.
  }
}

QString TfrmSettings::DefaultIniFileName() {
  return IniFileNameFor(QCoreApplication::applicationFilePath(),
                        QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation));
}

bool TfrmSettings::IsInstalledProgram(const QString& programFile) {
  // Installed by the install rules or a package: PREFIX/bin/horalux_demo
  // with the library in PREFIX/lib... A build tree and a copied folder hold
  // the library beside the program, which the binding loads from there.
  const QDir folder = QFileInfo(programFile).absoluteDir();
  return folder.dirName() == QLatin1String("bin") &&
         !QFileInfo::exists(folder.filePath(QString::fromLatin1(uwirelink::LibraryFileName)));
}

QString TfrmSettings::IniFileNameFor(const QString& programFile, const QString& configFolder) {
  const QString besideProgram = ChangeFileExt(programFile, QStringLiteral(".ini"));
  // Who runs the program does not matter: root can write /usr/bin, and
  // must not leave a settings file there.
  if (!IsInstalledProgram(programFile) && QFileInfo(QFileInfo(programFile).absolutePath()).isWritable()) {
    return besideProgram;
  }
  // The same file in the user's configuration folder.
  QDir().mkpath(configFolder);
  return QDir(configFolder).filePath(QFileInfo(besideProgram).fileName());
}

bool TfrmSettings::ShowSettings() {
  LoadSettings();
  const bool confirmed = exec() == QDialog::Accepted;
  if (confirmed) {
    // Closed first, so that the next device operation opens the port now chosen.
    Disconnect();
    SaveSettings();
  } else {
    LoadSettings();
  }
  return confirmed;
}

void TfrmSettings::LoadSettings() {
  SelectPort(FIniFile->ReadString(PortSection, AddressKey, DefaultPort));
  SelectI2cBus(FIniFile->ReadString(PortSection, I2cBusKey, QString()));
  SelectItem(cbAddress, FIniFile->ReadString(DeviceSection, AddressKey, DefaultDevice));
  // The track bars keep the values within their ranges.
  trkDelay->setValue(FIniFile->ReadInteger(ReadSection, DelayKey, chipops::kDefaultReadDelayMs));
  trkDelayChange();
  trkRetryCount->setValue(FIniFile->ReadInteger(ReadSection, RetriesCountKey, chipops::kDefaultRetries));
  trkRetryCountChange();
}

void TfrmSettings::SelectPort(const QString& stored) {
  // A card's base that this system does not show now (the card is out, or
  // its driver not loaded) stays the choice: opening 378 instead would drive
  // a port the user did not pick. It is listed, marked as not found, and the
  // first operation fails to open it as any absent port does.
  const unsigned card = CardBase(stored);
  if (card != 0 && cbPorts->findText(stored.trimmed(), Qt::MatchFixedString) < 0) {
    const QString text = QString::fromStdString(chipops::PortText(static_cast<std::uint16_t>(card)));
    if (cbPorts->findText(text, Qt::MatchFixedString) < 0) {
      cbPorts->addItem(text);
      FPortsNotFound << text;
    }
    SelectItem(cbPorts, text);
  } else {
    SelectItem(cbPorts, stored);
  }
  ShowPortState();
}

void TfrmSettings::ShowPortState() {
  // A port not in use while a bus is chosen is not reported missing.
  const bool notFound = cbPorts->isEnabledTo(this) && FPortsNotFound.contains(cbPorts->currentText());
  const QString state = notFound ? cbPorts->currentText() + QStringLiteral(" not found") : QString();
  lblPortNotFound->setText(state);
  lblPortNotFound->adjustSize();
  lblPortNotFound->setVisible(notFound);
  cbPorts->setAccessibleDescription(state);
}

void TfrmSettings::SelectI2cBus(const QString& stored) {
  if (stored.isEmpty()) {
    cbI2cBus->setCurrentIndex(0);
    return;
  }
  // A text that names no bus ("i2c-1", a relative path) is kept as it is,
  // the choice as an absent bus is: the parallel port instead would drive
  // hardware the user did not pick. Connect then opens nothing.
  const QString named = BusDevice(stored);
  const QString device = named.isEmpty() ? stored : named;
  int index = cbI2cBus->findData(device);
  if (index < 0) {
    // Kept as the choice while the system does not list it (an adapter
    // unplugged): opening another bus would drive one the user did not pick.
    cbI2cBus->addItem(BusText(device, QStringLiteral("not found")), device);
    index = cbI2cBus->count() - 1;
  }
  cbI2cBus->setCurrentIndex(index);
}

void TfrmSettings::SaveSettings() {
  try {
    FIniFile->WriteString(PortSection, AddressKey, cbPorts->currentText());
    FIniFile->WriteString(DeviceSection, AddressKey, cbAddress->currentText());
    FIniFile->WriteInteger(ReadSection, DelayKey, trkDelay->value());
    FIniFile->WriteInteger(ReadSection, RetriesCountKey, trkRetryCount->value());
    // Written only when it changed: a file that never had a bus stays
    // without the key, and one whose text names no bus keeps it as it is.
    // Last, so that a bus the file can't hold (a control character in it,
    // from the variables) leaves the other settings written. The key joins
    // its section wherever it is written.
    const QString bus = GetI2cBus();
    if (FIniFile->ReadString(PortSection, I2cBusKey, QString()) != bus) {
      FIniFile->WriteString(PortSection, I2cBusKey, bus);
    }
  } catch (const std::exception& error) {
    MessageDlg(QStringLiteral("Could not write the settings!"), TMsgDlgType::mtError,
               QString::fromStdString(chipops::ShownText(error.what())));
  }
}

void TfrmSettings::Connect() {
  if (FBusHandle) {
    // Open already; changed settings take effect after a Disconnect.
    return;
  }
  const QString bus = GetI2cBus();
  if (!bus.isEmpty() && BusDevice(bus).isEmpty()) {
    // Nothing is opened until the user picks a bus or the port.
    MessageDlg(QStringLiteral("Could not initialize port!"), TMsgDlgType::mtError,
               QStringLiteral("the I2C bus '%1' is not %2").arg(Shown(bus), QLatin1String(discovery::kI2cBusExpected)));
    Abort();
  }
  const int port = GetPortAddress();
  if (port == 0) {
    Abort();
  }
  const discovery::LinkOptions options = OpenOptions(port);
  uwirelink::LoadLibraryBinding();
  if (!uwirelink::LibraryLoaded()) {
    MessageDlg(QStringLiteral("The required library \"%1\" could not be loaded!")
                   .arg(QString::fromLatin1(uwirelink::LibraryFileName)),
               TMsgDlgType::mtError);
    Abort();
  }
  // The library leaves the handle null when it fails, so the next Connect
  // starts afresh.
  const WirelinkOptions view = options.View();
  WirelinkFailure failure = chipops::NoFailure();
  const std::int32_t opened = uwirelink::EntryPoints().Open(&view, &FBusHandle, &failure);
  if (opened != uwirelink::BusSuccess) {
    FBusHandle = nullptr;
    MessageDlg(QStringLiteral("Could not initialize port!"), TMsgDlgType::mtError,
               QString::fromStdString(chipops::ShownText(chipops::OpenFailureText(options, failure))));
    Abort();
  }
}

discovery::LinkOptions TfrmSettings::OpenOptions(int port) const {
  const char* const i2cDev = discovery::BackendName(discovery::Backend::kI2cDev);
  discovery::LinkOptions chosen;
  const QString bus = GetI2cBus();
  if (!bus.isEmpty()) {
    chosen.backend = i2cDev;
    chosen.i2cBus = QFile::encodeName(bus).toStdString();
  } else {
    // Started on a bus, now on a port: the back-end is left to the variables.
    if (FChoices.backend != i2cDev) chosen.backend = FChoices.backend;
    chosen.portBase = static_cast<std::uint32_t>(port);
    chosen.sim = FChoices.sim;
  }
  discovery::LinkOptions options = discovery::WithDefaults(chosen, discovery::VariablesAsOptions());
  const discovery::BackendInfo* backend = options.ChosenBackend();
  if (bus.isEmpty() && backend != nullptr && !backend->parallelPort) {
    // The variables name a bus, but a port is chosen here: the default
    // back-end reaches it.
    options.backend = discovery::kDefaultBackend.name;
    options.i2cBus.clear();
  }
  return options;
}

void TfrmSettings::Disconnect() {
  if (!FBusHandle) {
    return;
  }
  // Cleared however UnInitialize ends.
  struct ClearHandle {
    BusHandle& handle;
    ~ClearHandle() { handle = nullptr; }
  } clear{FBusHandle};
  if (uwirelink::UnInitialize) {
    uwirelink::UnInitialize(&FBusHandle);
  }
}

BusHandle TfrmSettings::GetHandle() {
  Connect();
  return FBusHandle;
}

int TfrmSettings::GetPortAddress() const {
  const QString text = cbPorts->currentText();
  if (text.trimmed().isEmpty()) {
    return 0;
  }
  return StrToInt(QLatin1Char('$') + text);
}

QString TfrmSettings::GetI2cBus() const { return cbI2cBus->currentData().toString(); }

void TfrmSettings::SetKernelFiles(discovery::KernelFiles* files) { gKernelFiles = files; }

int TfrmSettings::GetDeviceAddress() const {
  bool converted = false;
  const int subAddress = cbAddress->currentText().toInt(&converted, 10);
  return converted ? subAddress : 0;
}

int TfrmSettings::GetRetryCount() const { return trkRetryCount->value(); }

int TfrmSettings::GetReadDelay() const { return trkDelay->value(); }

void TfrmSettings::trkDelayChange() {
  trkDelay->setToolTip(QString::number(trkDelay->value()) + QStringLiteral(" ms"));
}

void TfrmSettings::trkRetryCountChange() { trkRetryCount->setToolTip(QString::number(trkRetryCount->value())); }

void TfrmSettings::accept() {
  // The one choice the dialog can hold that the file can't: a bus from the
  // variables or the file with a control character in it. The user picks
  // another before the settings are confirmed.
  if (HoldsControlCharacter(GetI2cBus())) {
    MessageDlg(QStringLiteral("The I2C bus can't be kept: its name holds a control character. Choose another."),
               TMsgDlgType::mtWarning, Shown(GetI2cBus()));
    return;
  }
  QDialog::accept();
}

void TfrmSettings::showEvent(QShowEvent* event) {
  // Centred on the screen, not on the window that opened it.
  if (QScreen* screen = this->screen()) {
    move(screen->availableGeometry().center() - rect().center());
  }
  QDialog::showEvent(event);
}
