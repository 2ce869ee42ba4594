// The settings dialog against a stand-in bus library, loaded through the
// binding module from its own folder; messages are recorded, not shown.
#include <dlfcn.h>
#include <unistd.h>

#include <functional>
#include <memory>

#include <QAccessible>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "ChipLink.h"
#include "FakeProcFiles.h"
#include "I2cBusPath.h"
#include "LinkOptions.h"
#include "OpenFailure.h"
#include "ShownText.h"
#include "uAbort.h"
#include "uIniFile.h"
#include "MessageKinds.h"
#include "uMessageDlg.h"
#include "uSettingsForm.h"
#include "uWirelink.h"

namespace {

// The macro has to expand to a string literal, since QStringLiteral accepts nothing else. init()
// hands this folder to the binding module, and the "library missing" row copies the library out of
// it.
const QString FakeFolder = QStringLiteral(FAKE_COMPLETE_DIR);

template <typename Fn>
Fn FakeFunction(const char* name) {
  void* handle = uwirelink::LibraryHandle();
  return handle ? reinterpret_cast<Fn>(dlsym(handle, name)) : nullptr;
}

// The calls the stand-in library has seen since it was loaded or reset.
QString FakeCalls() {
  // The library writes each call followed by a space, which is why the expected strings in the
  // tests end in one. The placeholder keeps "no library" apart from "no calls": a test that
  // expects an empty record fails if the library has gone.
  const auto calls = FakeFunction<const char* (*)()>("FakeCalls");
  return calls ? QString::fromLatin1(calls()) : QStringLiteral("<no library loaded>");
}

// Does nothing when no library is loaded, so it must follow a successful load, as it does in
// init().
void FakeReset() {
  if (const auto reset = FakeFunction<void (*)()>("FakeReset")) {
    reset();
  }
}

// The tests use 0 for a port that opens, and -3 or WIRELINK_PORT_UNAVAILABLE for one that does
// not. The setting lasts beyond one call: a test that makes opening fail has to set 0 again before
// it expects a connection.
void FakeSetInitializeResult(int result) {
  if (const auto set = FakeFunction<void (*)(int)>("FakeSetInitializeResult")) {
    set(result);
  }
}

// What every failure of the stand-in says from now on.
void FakeSetFailure(int cause, const char* text) {
  if (const auto set = FakeFunction<void (*)(int, const char*)>("FakeSetFailure")) {
    set(cause, text);
  }
}

// The options of the last WirelinkOpen: "backend=sim portBase=0x378".
QString FakeOpenedWith() {
  const auto openedWith = FakeFunction<const char* (*)()>("FakeOpenedWith");
  return openedWith ? QString::fromLocal8Bit(openedWith()) : QStringLiteral("<no library loaded>");
}

// Every WIRELINK_* variable of the process, as NAME=value.
QStringList WirelinkVariables() {
  QStringList variables;
  // systemEnvironment() reads the process's variables afresh, so changes made with qputenv()
  // during a test are seen.
  for (const QString& variable : QProcessEnvironment::systemEnvironment().toStringList()) {
    if (variable.startsWith(QLatin1String("WIRELINK_"))) variables << variable;
  }
  // Sorted so that two snapshots compare equal whenever they hold the same variables, whatever
  // order the environment lists them in.
  variables.sort();
  return variables;
}

// The port in the settings file at the moment UnInitialize ran.
QString gWatchedFile;
// The hook is a plain C function pointer and can't capture anything, so the path goes in and the
// port comes out through these two globals. cleanup() empties both, or a value from one test could
// satisfy the next.
QString gPortAtUnInitialize;

void NotePortAtUnInitialize() {
  // A new TIniFile is made inside the hook, so that the port is the one on disk while UnInitialize
  // runs and not one read earlier.
  gPortAtUnInitialize = TIniFile(gWatchedFile).ReadString(QStringLiteral("Port"), QStringLiteral("Address"), {});
}

void FakeSetUnInitializeHook(void (*hook)()) {
  if (const auto set = FakeFunction<void (*)(void (*)())>("FakeSetUnInitializeHook")) {
    set(hook);
  }
}

// Written as the handler in init() records a message: kind, title and text with a bar between
// them.
const QString WriteFailed = QStringLiteral("mtError|Error|Could not write the settings!");

// GetHandle as an event handler calls it: null when the operation was ended.
BusHandle HandleOf(TfrmSettings& form) {
  // When GetHandle() ends the operation, control leaves the lambda before the assignment, so the
  // null set here is what the caller gets. RunGuarded stops the abort from travelling on into the
  // test function.
  BusHandle handle = nullptr;
  RunGuarded([&] { handle = form.GetHandle(); });
  return handle;
}

// The default text tells an absent key from one that is present but empty. Several tests depend on
// the difference: an empty I2cBus reads as "", a file without the key as "<missing>".
QString ReadSetting(const QString& path, const char* section, const char* key) {
  return TIniFile(path).ReadString(QLatin1String(section), QLatin1String(key), QStringLiteral("<missing>"));
}

// The file's lines without blank ones.
QStringList FileLines(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    // One odd line instead of an empty list, so that a failed comparison shows that the file could
    // not be opened.
    return {QStringLiteral("<unreadable>")};
  }
  QStringList lines;
  for (const QByteArray& line : file.readAll().split('\n')) {
    if (!line.trimmed().isEmpty()) {
      lines << QString::fromUtf8(line.trimmed());
    }
  }
  return lines;
}

// Finds a control by object name and type together, so a control of another type under the same
// name counts as missing. It never returns null: qFatal ends the whole run, and callers use the
// pointer without a check.
template <typename T>
T* Child(TfrmSettings& form, const char* name) {
  T* child = form.findChild<T*>(QLatin1String(name));
  if (!child) {
    qFatal("no control %s", name);
  }
  return child;
}

// The system's I2C buses while a test runs: two adapters with their names.
discovery::testing::FakeProcFiles gKernelFiles;

// The two adapters have their names in different places: i2c-0 in the i2c-dev class folder, i2c-3
// only in its entry under the bus's devices. In the dialog's list, item 0 is then "None", item 1
// is i2c-0 and item 2 is i2c-3, and the tests select by these indexes. Call it before the form is
// constructed.
void ListFixtureBuses() {
  gKernelFiles.files = {{"/sys/class/i2c-dev/i2c-0/name", "SMBus I801 adapter at efa0\n"},
                        {"/sys/class/i2c-dev/i2c-3/dev", "89:3\n"},
                        {"/sys/bus/i2c/devices/i2c-3/name", "CH341 I2C USB bus 003 device 004\n"}};
}

QStringList Items(const QComboBox* list) {
  QStringList items;
  for (int i = 0; i < list->count(); ++i) items << list->itemText(i);
  return items;
}

void ClickOk(TfrmSettings& form) { QTest::mouseClick(Child<QPushButton>(form, "btnOK"), Qt::LeftButton); }

// The key goes to the control that has the focus, as a real key press would, and passes up to the
// dialog if that control ignores it. This is how Enter reaches the default button and Esc closes
// the dialog. Without a focused control the form itself gets the key.
void PressKey(TfrmSettings& form, Qt::Key key) {
  QWidget* focus = form.focusWidget();
  QTest::keyClick(focus ? focus : &form, key);
}

}  // namespace

using FormStep = std::function<void(TfrmSettings&)>;
// Needed for a step to be stored in a test table: QTest::addColumn and QFETCH work only with types
// known to the meta-type system.
Q_DECLARE_METATYPE(FormStep)

class TestSettingsForm : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test calls init() before and cleanup() after every row of every test function, so each row
  // starts with its own folder, empty message lists and a reset library.
  void init();
  void cleanup();

  // Qt Test runs the private slots in the order they are declared. A slot whose name ends in _data
  // is not a test: it fills the table for the slot of the same name without the ending, which then
  // runs once for each row.
  void firstStartWritesTheDefaultsInOrder();
  void storedValuesAreNormalised_data();
  void storedValuesAreNormalised();
  void userContentSurvivesSaving();
  void portsOfTheSystemFollowTheLegacyOnes_data();
  void portsOfTheSystemFollowTheLegacyOnes();
  void absentCardPortIsKeptUntilAnotherIsChosen();
  void okClosesTheConnectionBeforeSavingAndTheNextOpensTheNewPort();
  void closingTheDialog_data();
  void closingTheDialog();
  void failedConnectionEndsTheOperation_data();
  void failedConnectionEndsTheOperation();
  void unwritableFile_data();
  void unwritableFile();
  void destructionClosesTheConnection();
  void i2cBusKeptUnderItsOwnKey_data();
  void i2cBusKeptUnderItsOwnKey();
  void storedTextNamingNoBusOpensNothing_data();
  void storedTextNamingNoBusOpensNothing();
  void busTheFileCannotHoldIsRefused();
  void chosenBusIsReachedThroughI2cDev();
  void busTheProgramStartedOnIsChosen_data();
  void busTheProgramStartedOnIsChosen();
  void choicesReachTheLibraryAndNeverTheEnvironment();
  void failedOpenTellsItsCauseBeneath_data();
  void failedOpenTellsItsCauseBeneath();
  void layoutFollowsTheDesign();
  void everyControlHasAnAccessibleName();
  void settingsLocation_data();
  void settingsLocation();

 private:
  // Usable only between init() and cleanup(), while FFolder exists. The _data functions run
  // outside that span.
  QString IniPath() const { return FFolder->filePath(QStringLiteral("horalux_demo.ini")); }
  void WriteIni(const QByteArray& text) const;
  // ShowSettings, with inside run once the dialog is up (it must close it).
  bool RunDialog(TfrmSettings& form, const FormStep& inside);

  // A pointer, so that every row can have a new folder. Resetting it in cleanup() deletes the
  // folder with all that the test left there.
  std::unique_ptr<QTemporaryDir> FFolder;
  // Filled together with FDetails by the handler, one entry in each for a message, so equal
  // indexes belong together. A test that clears only one of them loses that pairing.
  QStringList FMessages;
  QStringList FDetails;  // what each message shows beneath its text
  TMessageHandler FPreviousHandler;
};

// The order matters. The message handler is in place before anything can report, the search
// settings are made before the library is loaded, and FakeReset() comes last because it needs a
// loaded library. A test that starts from here has no I2C buses listed, no messages recorded and
// no calls counted.
void TestSettingsForm::init() {
  FFolder = std::make_unique<QTemporaryDir>();
  QVERIFY(FFolder->isValid());
  FMessages.clear();
  FDetails.clear();
  FPreviousHandler = SetMessageHandler([this](const TMessage& message) {
    FMessages << KindName(message.kind) + QLatin1Char('|') + message.title + QLatin1Char('|') + message.text;
    FDetails << message.detail;
  });
  // The system's buses are empty by default. A test that wants some calls ListFixtureBuses()
  // before it builds the form.
  gKernelFiles.files.clear();
  TfrmSettings::SetKernelFiles(&gKernelFiles);
  uwirelink::SetSystemSearch(false);
  uwirelink::SetProgramFolder(FakeFolder);
  uwirelink::LoadLibraryBinding();
  QVERIFY(uwirelink::LibraryLoaded());
  FakeReset();
}

// Runs after a failed test too. A failing QVERIFY or QCOMPARE returns from the test at once and
// skips the lines that would have tidied up, so whatever a test may change for the whole process
// is put back here.
void TestSettingsForm::cleanup() {
  SetMessageHandler(FPreviousHandler);
  // Unloaded before FFolder.reset() deletes the folder, since the "library missing" row loads its
  // copy of the library from inside it.
  uwirelink::UnloadLibraryBinding();
  uwirelink::SetProgramFolder(QString());
  uwirelink::SetSystemSearch(true);
  gWatchedFile.clear();
  gPortAtUnInitialize.clear();
  FFolder.reset();
  TfrmSettings::SetKernelFiles(nullptr);
  // The user's environment as a test made it.
  for (const char* name : {"WIRELINK_BACKEND", "WIRELINK_I2C_BUS", "WIRELINK_SIM_PORT", "WIRELINK_SIM_FAULT"}) {
    qunsetenv(name);
  }
}

// Replaces the file's whole content with these bytes, unchanged. The file is closed, and with that
// flushed, when the function returns, so a form built next reads the complete text. A failing
// QVERIFY in here returns only from this function: the row is marked as failed, but the calling
// test carries on.
void TestSettingsForm::WriteIni(const QByteArray& text) const {
  QFile file(IniPath());
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(text);
}

bool TestSettingsForm::RunDialog(TfrmSettings& form, const FormStep& inside) {
  // A step that fails before closing the dialog must not hang the run.
  QTimer guard;
  // Ten seconds is far more than a step needs. If the timer does fire, reject() makes ShowSettings
  // return false, so a test that expected the dialog to be confirmed fails instead of blocking the
  // run.
  guard.setSingleShot(true);
  connect(&guard, &QTimer::timeout, &form, [&form] {
    qWarning("the dialog was still open");
    form.reject();
  });
  guard.start(10000);
  // ShowSettings blocks until the dialog closes, so the step has to be queued beforehand. A zero
  // timer fires only from an event loop, here the dialog's own, by which time the dialog is up. As
  // with WriteIni, a failed check inside the step leaves only the step, and the dialog may then
  // stay open until the guard closes it.
  QTimer::singleShot(0, &form, [&form, inside] { inside(form); });
  return form.ShowSettings();
}

void TestSettingsForm::firstStartWritesTheDefaultsInOrder() {
  // No settings file exists yet. Constructing the form is enough to write one; the dialog is never
  // shown here.
  TfrmSettings form(nullptr, IniPath());
  const QStringList expected = {
      "[Port]", "Address=378", "[Device]", "Address=0", "[Read]", "Delay=20", "RetriesCount=15",
  };
  QCOMPARE(FileLines(IniPath()), expected);
  QCOMPARE(FMessages, QStringList());
  QCOMPARE(form.GetPortAddress(), 0x378);
  QCOMPARE(form.GetDeviceAddress(), 0);
  QCOMPARE(form.GetReadDelay(), 20);
  QCOMPARE(form.GetRetryCount(), 15);
  QCOMPARE(FakeCalls(), QString());  // the connection is opened on first use only
}

// Each row holds one section with one key, in that order, because the test takes both names from
// the text. The second column is what the file must hold under that key once the form has been
// constructed.
void TestSettingsForm::storedValuesAreNormalised_data() {
  QTest::addColumn<QByteArray>("file");
  QTest::addColumn<QString>("written");

  // Port addresses are read as hexadecimal without a prefix. Below 400 only the three legacy bases
  // 378, 3BC and 278 are kept, and anything else becomes 378. From 400 up a base is kept, but it
  // must leave room for the port's registers: FFFE has just FFFE and FFFF left below the end at
  // 10000, so it is turned down.
  QTest::newRow("port 3bc") << QByteArray("[Port]\nAddress=3bc\n") << "3BC";
  QTest::newRow("port 2F8, not in the list") << QByteArray("[Port]\nAddress=2F8\n") << "378";
  QTest::newRow("port blank") << QByteArray("[Port]\nAddress=\n") << "378";
  QTest::newRow("port 3F8, a serial port's") << QByteArray("[Port]\nAddress=3F8\n") << "378";
  QTest::newRow("port zz, no number") << QByteArray("[Port]\nAddress=zz\n") << "378";
  QTest::newRow("port 0x378, not the file's form") << QByteArray("[Port]\nAddress=0x378\n") << "378";
  QTest::newRow("port FFFE, no room for a port") << QByteArray("[Port]\nAddress=FFFE\n") << "378";
  QTest::newRow("port 10000, beyond the ports") << QByteArray("[Port]\nAddress=10000\n") << "378";
  // A card's base is kept, whether or not this system lists it now.
  QTest::newRow("port e010, a card's") << QByteArray("[Port]\nAddress=e010\n") << "E010";
  QTest::newRow("port 400, the first card base") << QByteArray("[Port]\nAddress=400\n") << "400";
  // A device address outside 0 to 7 falls back to the default: 8 becomes 0, not 7. The read
  // settings below differ, for a number out of range is moved to the nearest limit there.
  QTest::newRow("device 7") << QByteArray("[Device]\nAddress=7\n") << "7";
  QTest::newRow("device 8") << QByteArray("[Device]\nAddress=8\n") << "0";
  // Delay is limited to 10 to 100, so 5 and -5 become 10 and 500 becomes 100. A text that is no
  // number gives the default of 20. The prefixes 0x and $ both mean hexadecimal: 0x1E is 30 and
  // $32 is 50.
  QTest::newRow("delay 5") << QByteArray("[Read]\nDelay=5\n") << "10";
  QTest::newRow("delay 500") << QByteArray("[Read]\nDelay=500\n") << "100";
  QTest::newRow("delay abc") << QByteArray("[Read]\nDelay=abc\n") << "20";
  QTest::newRow("delay 0x1E") << QByteArray("[Read]\nDelay=0x1E\n") << "30";
  QTest::newRow("delay $32") << QByteArray("[Read]\nDelay=$32\n") << "50";
  QTest::newRow("delay -5") << QByteArray("[Read]\nDelay=-5\n") << "10";
  QTest::newRow("retries 0") << QByteArray("[Read]\nRetriesCount=0\n") << "1";
  QTest::newRow("retries 99") << QByteArray("[Read]\nRetriesCount=99\n") << "50";
  QTest::newRow("retries 0X0A") << QByteArray("[Read]\nRetriesCount=0X0A\n") << "10";
  // 4294967306 is 2^32 + 10. Cut down to 32 bits it would pass as a valid 10, and limited to the
  // range it would be 50. The expected 15 shows that it is treated as no number at all.
  QTest::newRow("retries beyond 32 bits") << QByteArray("[Read]\nRetriesCount=4294967306\n") << "15";
}

void TestSettingsForm::storedValuesAreNormalised() {
  QFETCH(QByteArray, file);
  QFETCH(QString, written);
  WriteIni(file);
  // Takes the names out of the row's own text. In "[Port]\nAddress=3bc\n" the bracket closes at
  // index 5, so mid(1, 4) is "Port". The line break is at 6 and the equals sign at 14, so the key
  // is the 7 characters from index 7, "Address".
  const QString section = QString::fromLatin1(file.mid(1, file.indexOf(']') - 1));
  const QString key = QString::fromLatin1(file.mid(file.indexOf('\n') + 1, file.indexOf('=') - file.indexOf('\n') - 1));

  TfrmSettings form(nullptr, IniPath());

  QCOMPARE(TIniFile(IniPath()).ReadString(section, key, QStringLiteral("<missing>")), written);
  QCOMPARE(FMessages, QStringList());
  // What was written is what is in force.
  if (section == QLatin1String("Port")) {
    // The file holds the port in hexadecimal, hence base 16: "3BC" must come back as 0x3BC. The
    // other settings are written in decimal.
    QCOMPARE(form.GetPortAddress(), written.toInt(nullptr, 16));
  } else if (section == QLatin1String("Device")) {
    QCOMPARE(form.GetDeviceAddress(), written.toInt());
  } else if (key == QLatin1String("Delay")) {
    QCOMPARE(form.GetReadDelay(), written.toInt());
    QCOMPARE(Child<QSlider>(form, "trkDelay")->toolTip(), written + QStringLiteral(" ms"));
  } else {
    QCOMPARE(form.GetRetryCount(), written.toInt());
    QCOMPARE(Child<QSlider>(form, "trkRetryCount")->toolTip(), written);
  }
}

// A PCI Express card at its own base: offered after the three legacy bases
// while the system has it, kept in the settings file as it is written there.
void TestSettingsForm::portsOfTheSystemFollowTheLegacyOnes_data() {
  QTest::addColumn<QByteArray>("benchPort");
  QTest::addColumn<QStringList>("items");
  QTest::addColumn<QString>("written");

  const QStringList legacy = {"378", "3BC", "278"};
  // The simulated back-end reports the port given in WIRELINK_SIM_PORT as the system's own. With
  // E010 both listed and stored it must appear once, not twice.
  QTest::newRow("card present") << QByteArray("E010") << (legacy + QStringList{"E010"}) << "E010";
  // Gone (the card out, its driver not loaded): still the choice, so that
  // nothing is opened on a port the user did not pick.
  QTest::newRow("card gone") << QByteArray("378") << (legacy + QStringList{"E010"}) << "E010";
}

void TestSettingsForm::portsOfTheSystemFollowTheLegacyOnes() {
  QFETCH(QByteArray, benchPort);
  QFETCH(QStringList, items);
  QFETCH(QString, written);
  // Set before the form is built and removed straight after, so that the comparisons below see the
  // list as the constructor filled it. The stored port is in small letters on purpose: it must
  // come back as E010.
  qputenv("WIRELINK_BACKEND", "sim");
  qputenv("WIRELINK_SIM_PORT", benchPort);
  WriteIni("[Port]\nAddress=e010\n");

  TfrmSettings form(nullptr, IniPath());
  qunsetenv("WIRELINK_BACKEND");
  qunsetenv("WIRELINK_SIM_PORT");

  auto* ports = Child<QComboBox>(form, "cbPorts");
  QStringList shown;
  for (int i = 0; i < ports->count(); ++i) shown << ports->itemText(i);
  QCOMPARE(shown, items);
  QCOMPARE(ReadSetting(IniPath(), "Port", "Address"), written);
  QCOMPARE(form.GetPortAddress(), written.toInt(nullptr, 16));
}

// A card's base the system does not list: shown as not found, the first
// operation fails as for any port that does not open, no other port is
// opened, and the file keeps it until another port is chosen.
void TestSettingsForm::absentCardPortIsKeptUntilAnotherIsChosen() {
  // Supplies a bus to choose further down, which is what makes the port unused for a while.
  ListFixtureBuses();
  qputenv("WIRELINK_BACKEND", "sim");
  qputenv("WIRELINK_SIM_PORT", "378");
  WriteIni("[Port]\nAddress=E010\n");
  TfrmSettings form(nullptr, IniPath());
  qunsetenv("WIRELINK_BACKEND");
  qunsetenv("WIRELINK_SIM_PORT");

  auto* ports = Child<QComboBox>(form, "cbPorts");
  auto* state = Child<QLabel>(form, "lblPortNotFound");
  QCOMPARE(ports->currentText(), QStringLiteral("E010"));
  // isVisibleTo() asks whether the label would show if the form did. The dialog has not been
  // opened at this point, so isVisible() would be false in any case.
  QVERIFY(state->isVisibleTo(&form));
  QCOMPARE(state->text(), QStringLiteral("E010 not found"));
  QCOMPARE(ports->accessibleDescription(), QStringLiteral("E010 not found"));
  // Not said while a bus is chosen, for the port is not used then.
  auto* buses = Child<QComboBox>(form, "cbI2cBus");
  buses->setCurrentIndex(1);
  QVERIFY(!state->isVisibleTo(&form));
  QCOMPARE(ports->accessibleDescription(), QString());
  buses->setCurrentIndex(0);
  QVERIFY(state->isVisibleTo(&form));
  QCOMPARE(ports->accessibleDescription(), QStringLiteral("E010 not found"));

  // From here on every open fails until the result is set back to 0 below.
  FakeSetInitializeResult(-3);
  bool restRan = false;
  RunGuarded([&] {
    form.GetHandle();
    restRan = true;
  });
  QVERIFY(!restRan);
  QCOMPARE(FMessages, QStringList{QStringLiteral("mtError|Error|Could not initialize port!")});
  // A single call, for the stored base. A fallback to one of the legacy ports would show up as a
  // second one.
  QCOMPARE(FakeCalls(), QStringLiteral("WirelinkOpen(0xE010) "));
  QCOMPARE(ReadSetting(IniPath(), "Port", "Address"), QStringLiteral("E010"));

  FakeSetInitializeResult(0);
  QVERIFY(RunDialog(form, [](TfrmSettings& f) {
    Child<QComboBox>(f, "cbPorts")->setCurrentText(QStringLiteral("278"));
    ClickOk(f);
  }));
  QVERIFY(!state->isVisibleTo(&form));
  QCOMPARE(ports->accessibleDescription(), QString());
  QCOMPARE(ReadSetting(IniPath(), "Port", "Address"), QStringLiteral("278"));
  QVERIFY(HandleOf(form) != nullptr);
  // There is no UnInitialize between the two calls: the failed open left no connection for OK to
  // close.
  QCOMPARE(FakeCalls(), QStringLiteral("WirelinkOpen(0xE010) WirelinkOpen(0x278) "));
}

void TestSettingsForm::userContentSurvivesSaving() {
  // The text has what a rewrite could easily lose: comments at the top, in the middle and at the
  // end, a foreign section, a foreign key in a known section, and section and key names in small
  // letters. [Device] and RetriesCount are left out, so saving also has something to add.
  WriteIni(
      "; Bench 3, left drawer\n"
      "[Operator]\n"
      "; who set this up\n"
      "Name=Kim\n"
      "\n"
      "[port]\n"
      "; the adapter card\n"
      "address=3bc\n"
      "Card=PCI\n"
      "[Read]\n"
      "Delay=30\n"
      "; end of settings\n");
  TfrmSettings form(nullptr, IniPath());
  QVERIFY(RunDialog(form, [](TfrmSettings& f) {
    Child<QComboBox>(f, "cbPorts")->setCurrentText(QStringLiteral("278"));
    ClickOk(f);
  }));

  const QStringList lines = FileLines(IniPath());
  for (const char* kept : {"; Bench 3, left drawer", "[Operator]", "; who set this up", "Name=Kim",
                           "; the adapter card", "Card=PCI", "Delay=30", "; end of settings"}) {
    // Exactly once: a line may be neither dropped nor written a second time.
    QVERIFY2(lines.count(QLatin1String(kept)) == 1, kept);
  }
  // Compared without regard to case, as the user's spelling "address" may stay while only the
  // value changes.
  QVERIFY(lines.contains(QStringLiteral("Address=278"), Qt::CaseInsensitive));
  QVERIFY(lines.contains(QStringLiteral("RetriesCount=15")));
  QVERIFY(lines.indexOf(QStringLiteral("[Operator]")) < lines.indexOf(QStringLiteral("[port]")));
  // The added RetriesCount, like anything else that saving puts in, must go above the user's
  // closing comment and not simply at the end of the file.
  QCOMPARE(lines.last(), QStringLiteral("; end of settings"));
  QCOMPARE(FMessages, QStringList());
}

void TestSettingsForm::okClosesTheConnectionBeforeSavingAndTheNextOpensTheNewPort() {
  TfrmSettings form(nullptr, IniPath());
  // Opens a connection on the default port first, so that OK has one to close.
  QVERIFY(HandleOf(form) != nullptr);
  // Both the path and the hook have to be set before the dialog runs, since UnInitialize is called
  // while OK is being handled.
  gWatchedFile = IniPath();
  FakeSetUnInitializeHook(&NotePortAtUnInitialize);

  QVERIFY(RunDialog(form, [](TfrmSettings& f) {
    Child<QComboBox>(f, "cbPorts")->setCurrentText(QStringLiteral("3BC"));
    Child<QComboBox>(f, "cbAddress")->setCurrentText(QStringLiteral("5"));
    ClickOk(f);
  }));

  // OK closes the old connection but opens no new one. That waits for the next GetHandle().
  QCOMPARE(FakeCalls(), QStringLiteral("WirelinkOpen(0x378) UnInitialize "));
  QCOMPARE(gPortAtUnInitialize, QStringLiteral("378"));  // not yet saved then
  QCOMPARE(ReadSetting(IniPath(), "Port", "Address"), QStringLiteral("3BC"));
  QCOMPARE(ReadSetting(IniPath(), "Device", "Address"), QStringLiteral("5"));

  QVERIFY(HandleOf(form) != nullptr);
  QVERIFY(HandleOf(form) != nullptr);  // open: no second Initialize
  QCOMPARE(FakeCalls(), QStringLiteral("WirelinkOpen(0x378) UnInitialize WirelinkOpen(0x3BC) "));
  QCOMPARE(form.GetDeviceAddress(), 5);
}

// OK and Enter confirm; Cancel, Esc and the close box all discard. For the two keys the focus is
// left wherever the dialog puts it when it opens.
void TestSettingsForm::closingTheDialog_data() {
  QTest::addColumn<FormStep>("closeIt");
  QTest::addColumn<bool>("confirmed");

  QTest::newRow("OK") << FormStep(&ClickOk) << true;
  QTest::newRow("Enter") << FormStep([](TfrmSettings& f) { PressKey(f, Qt::Key_Return); }) << true;
  QTest::newRow("Cancel") << FormStep([](TfrmSettings& f) {
    QTest::mouseClick(Child<QPushButton>(f, "btnCancel"), Qt::LeftButton);
  }) << false;
  QTest::newRow("Esc") << FormStep([](TfrmSettings& f) { PressKey(f, Qt::Key_Escape); }) << false;
  QTest::newRow("close box") << FormStep([](TfrmSettings& f) { f.close(); }) << false;
}

void TestSettingsForm::closingTheDialog() {
  QFETCH(FormStep, closeIt);
  QFETCH(bool, confirmed);
  TfrmSettings form(nullptr, IniPath());
  QVERIFY(HandleOf(form) != nullptr);

  // Starts at 0, which is no port in the list, so a step that never ran can't pass for one that
  // read 0x278.
  int portWhileOpen = 0;
  QCOMPARE(RunDialog(form,
                     [&](TfrmSettings& f) {
                       Child<QComboBox>(f, "cbPorts")->setCurrentText(QStringLiteral("278"));
                       // What the dialog shows is in force at once, saved or not.
                       portWhileOpen = f.GetPortAddress();
                       closeIt(f);
                     }),
           confirmed);

  QCOMPARE(portWhileOpen, 0x278);
  // When the dialog is discarded, the list goes back to 378 and the file is unchanged.
  const QString kept = confirmed ? QStringLiteral("278") : QStringLiteral("378");
  QCOMPARE(Child<QComboBox>(form, "cbPorts")->currentText(), kept);
  QCOMPARE(ReadSetting(IniPath(), "Port", "Address"), kept);
  QVERIFY(HandleOf(form) != nullptr);
  // Discarding leaves the connection open, so the later GetHandle() adds no call. Confirming
  // closes it, and the next GetHandle() opens 278.
  QCOMPARE(FakeCalls(), confirmed ? QStringLiteral("WirelinkOpen(0x378) UnInitialize WirelinkOpen(0x278) ")
                                  : QStringLiteral("WirelinkOpen(0x378) "));
  QCOMPARE(FMessages, QStringList());
}

// breakIt causes the failure and mendIt removes its cause. The messages are those of the failed
// attempt alone, while the calls cover both attempts, so they show whether the failure came before
// or after the library was reached.
void TestSettingsForm::failedConnectionEndsTheOperation_data() {
  QTest::addColumn<FormStep>("breakIt");
  QTest::addColumn<FormStep>("mendIt");
  QTest::addColumn<QStringList>("messages");
  QTest::addColumn<QString>("calls");

  const auto selectPort = [](int index) {
    return FormStep([index](TfrmSettings& f) { Child<QComboBox>(f, "cbPorts")->setCurrentIndex(index); });
  };
  // Rows are made before init() runs, so folders are looked up when a step runs.
  const auto libraryFolder = [this] { return FFolder->filePath(QStringLiteral("lib")); };

  // Index -1 leaves the list without a current item. The operation then ends silently and before
  // the library is called, so the single open belongs to the second attempt.
  QTest::newRow("port blank") << selectPort(-1) << selectPort(0) << QStringList() << "WirelinkOpen(0x378) ";
  QTest::newRow("library missing") << FormStep([libraryFolder](TfrmSettings&) {
    // Unloading comes first, for a library already loaded would go on serving calls whatever the
    // folder. The new folder is empty and the system search is off, so the next GetHandle() finds
    // nothing to load.
    uwirelink::UnloadLibraryBinding();
    QVERIFY(QDir().mkpath(libraryFolder()));
    uwirelink::SetProgramFolder(libraryFolder());
  }) << FormStep([libraryFolder](TfrmSettings&) {
    // The step only puts the file in place. Loading it is left to the next GetHandle(), which must
    // look again and not remember that the library was missing. The new copy has its own record of
    // calls, so only one open is expected.
    QVERIFY(QFile::copy(FakeFolder + QStringLiteral("/libwirelink.so"),
                        libraryFolder() + QStringLiteral("/libwirelink.so")));
  })
                                   << QStringList{QStringLiteral(
                                                      "mtError|Error|The required library \"%1\" could not be loaded!")
                                                      .arg(QLatin1String(uwirelink::LibraryFileName))}
                                   << "WirelinkOpen(0x378) ";
  // The library is reached both times, so the failed open and the good one are both recorded.
  QTest::newRow("port fails to open") << FormStep([](TfrmSettings&) { FakeSetInitializeResult(-3); })
                                      << FormStep([](TfrmSettings&) { FakeSetInitializeResult(0); })
                                      << QStringList{QStringLiteral("mtError|Error|Could not initialize port!")}
                                      << "WirelinkOpen(0x378) WirelinkOpen(0x378) ";
  QTest::newRow("port not hexadecimal") << FormStep([](TfrmSettings& f) {
    auto* ports = Child<QComboBox>(f, "cbPorts");
    // The list can't be edited by the user, so the bad text is added as an item. The message
    // quotes it with the $ sign for hexadecimal in front, and the library is not called for it.
    ports->addItem(QStringLiteral("37G"));
    ports->setCurrentText(QStringLiteral("37G"));
  }) << selectPort(0) << QStringList{QStringLiteral("mtError|Error|'$37G' is not a valid integer value")}
                                        << "WirelinkOpen(0x378) ";
}

void TestSettingsForm::failedConnectionEndsTheOperation() {
  QFETCH(FormStep, breakIt);
  QFETCH(FormStep, mendIt);
  QFETCH(QStringList, messages);
  QFETCH(QString, calls);
  TfrmSettings form(nullptr, IniPath());

  breakIt(form);
  bool restRan = false;
  RunGuarded([&] {
    form.GetHandle();
    restRan = true;
  });
  QVERIFY(!restRan);
  QCOMPARE(FMessages, messages);

  // Nothing of the failure is kept: the next operation tries afresh.
  FMessages.clear();
  mendIt(form);
  QVERIFY(HandleOf(form) != nullptr);
  QCOMPARE(FMessages, QStringList());
  QCOMPARE(FakeCalls(), calls);
}

void TestSettingsForm::unwritableFile_data() {
  QTest::addColumn<QString>("name");  // within the test's folder
  QTest::addColumn<QByteArray>("oldText");
  QTest::addColumn<int>("port");

  // The parent folder does not exist, and saving is expected to report that and not to create it.
  QTest::newRow("folder missing") << "missing/horalux_demo.ini" << QByteArray() << 0x378;
  // An empty oldText together with the usual file name makes the test create a folder at that
  // path, which can't be opened as a file.
  QTest::newRow("a folder in its place") << "horalux_demo.ini" << QByteArray() << 0x378;
  if (geteuid() != 0) {  // the superuser writes read-only files all the same
    // The file lacks the [Device] and [Read] settings, so the constructor has something to write
    // and fails at once. Its port must still be read and used.
    QTest::newRow("read-only file") << "horalux_demo.ini" << QByteArray("[Port]\nAddress=278\n") << 0x278;
  }
}

void TestSettingsForm::unwritableFile() {
  QFETCH(QString, name);
  QFETCH(QByteArray, oldText);
  QFETCH(int, port);
  const QString path = FFolder->filePath(name);
  if (!oldText.isEmpty()) {
    WriteIni(oldText);
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
  } else if (path == IniPath()) {
    QVERIFY(QDir().mkdir(path));
  }

  TfrmSettings form(nullptr, path);
  // One message, though several settings had to be written.
  QCOMPARE(FMessages, QStringList{WriteFailed});
  QCOMPARE(form.GetPortAddress(), port);

  FMessages.clear();
  // OK still closes the dialog as confirmed when saving fails; the message is the only sign of it.
  QVERIFY(RunDialog(form, &ClickOk));
  QCOMPARE(FMessages, QStringList{WriteFailed});

  // The device is still reachable with the values the dialog shows.
  QVERIFY(HandleOf(form) != nullptr);
  QCOMPARE(FakeCalls(), QStringLiteral("WirelinkOpen(0x%1) ").arg(QString::number(port, 16).toUpper()));
  if (!oldText.isEmpty()) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Byte for byte the old text: a failed save must not leave the file shortened or partly
    // rewritten.
    QCOMPARE(file.readAll(), oldText);
  }
}

// The inner blocks are there so that each form is destroyed before the calls are compared. The
// second comparison repeats the first string, because a form that never connected must add nothing
// to it.
void TestSettingsForm::destructionClosesTheConnection() {
  {
    TfrmSettings form(nullptr, IniPath());
    QVERIFY(HandleOf(form) != nullptr);
  }
  QCOMPARE(FakeCalls(), QStringLiteral("WirelinkOpen(0x378) UnInitialize "));
  {
    TfrmSettings form(nullptr, IniPath());  // never connected: nothing to close
  }
  QCOMPARE(FakeCalls(), QStringLiteral("WirelinkOpen(0x378) UnInitialize "));
}

// The bus goes under a key of its own beside the port's Address, which keeps
// the last port chosen, so that a file without the key reads as before and
// stays without it.
void TestSettingsForm::i2cBusKeptUnderItsOwnKey_data() {
  QTest::addColumn<QByteArray>("file");
  QTest::addColumn<QString>("shown");    // the bus list's current item
  QTest::addColumn<QString>("bus");      // GetI2cBus
  QTest::addColumn<QString>("written");  // Port/I2cBus afterwards

  const QString none = QStringLiteral("None: the LPT port above");
  // Opening the form adds the three groups of defaults but not this key. The last row differs: a
  // key that is there but empty stays there.
  QTest::newRow("file without the key") << QByteArray("[Port]\nAddress=3BC\n") << none << ""
                                        << "<missing>";
  QTest::newRow("a listed bus by number")
      << QByteArray("[Port]\nAddress=3BC\nI2cBus=3\n") << "i2c-3: CH341 I2C USB bus 003 device 004"
      << "/dev/i2c-3"
      << "/dev/i2c-3";
  QTest::newRow("a listed bus by path") << QByteArray("[Port]\nAddress=3BC\nI2cBus=/dev/i2c-0\n")
                                        << "i2c-0: SMBus I801 adapter at efa0"
                                        << "/dev/i2c-0"
                                        << "/dev/i2c-0";
  // An adapter unplugged: still the choice, as an absent card's port is.
  QTest::newRow("a bus not listed now") << QByteArray("[Port]\nAddress=3BC\nI2cBus=7\n") << "i2c-7: not found"
                                        << "/dev/i2c-7"
                                        << "/dev/i2c-7";
  // A text that names no bus is kept too, and opens nothing (below).
  QTest::newRow("no bus's text") << QByteArray("[Port]\nAddress=3BC\nI2cBus=0x1\n") << "0x1: not found"
                                 << "0x1"
                                 << "0x1";
  QTest::newRow("empty") << QByteArray("[Port]\nAddress=3BC\nI2cBus=\n") << none << ""
                         << "";
}

void TestSettingsForm::i2cBusKeptUnderItsOwnKey() {
  QFETCH(QByteArray, file);
  QFETCH(QString, shown);
  QFETCH(QString, bus);
  QFETCH(QString, written);
  ListFixtureBuses();
  WriteIni(file);

  TfrmSettings form(nullptr, IniPath());

  auto* buses = Child<QComboBox>(form, "cbI2cBus");
  QCOMPARE(buses->currentText(), shown);
  QCOMPARE(form.GetI2cBus(), bus);
  QCOMPARE(ReadSetting(IniPath(), "Port", "I2cBus"), written);
  QCOMPARE(ReadSetting(IniPath(), "Port", "Address"), QStringLiteral("3BC"));
  QCOMPARE(form.GetPortAddress(), 0x3BC);
  // The port is not used while a bus is chosen.
  QCOMPARE(Child<QComboBox>(form, "cbPorts")->isEnabled(), bus.isEmpty());
  QCOMPARE(FMessages, QStringList());
}

// A stored bus that names none stays the choice, shown escaped as not found;
// nothing is opened, the parallel port least of all, until the user picks.
void TestSettingsForm::storedTextNamingNoBusOpensNothing_data() {
  QTest::addColumn<QByteArray>("stored");
  QTest::addColumn<QString>("shown");

  QTest::newRow("a device's name") << QByteArray("i2c-1") << "i2c-1";
  QTest::newRow("a relative path") << QByteArray("../../etc/passwd") << "../../etc/passwd";
  QTest::newRow("ten digits") << QByteArray("1234567890") << "1234567890";
  // The escape character and the bell are real bytes in the stored text, and must appear in the
  // list as the visible characters \x1b and \a.
  QTest::newRow("a path with an escape") << QByteArray("/tmp/bus\x1b]0;t\x07") << "/tmp/bus\\x1b]0;t\\a";
}

void TestSettingsForm::storedTextNamingNoBusOpensNothing() {
  QFETCH(QByteArray, stored);
  QFETCH(QString, shown);
  ListFixtureBuses();
  // All settings are present and already in the form the program writes, so the constructor has no
  // reason to change the file and the comparison further down can be made byte for byte.
  const QByteArray file = "[Port]\nAddress=378\nI2cBus=" + stored +
                          "\n[Device]\nAddress=0\n[Read]\nDelay=20\n"
                          "RetriesCount=15\n";
  WriteIni(file);

  TfrmSettings form(nullptr, IniPath());

  QCOMPARE(Child<QComboBox>(form, "cbI2cBus")->currentText(), shown + QStringLiteral(": not found"));
  // Only what is shown is escaped. GetI2cBus() returns the stored text itself.
  QCOMPARE(form.GetI2cBus(), QString::fromUtf8(stored));
  QCOMPARE(HandleOf(form), nullptr);
  QCOMPARE(FakeCalls(), QString());
  QCOMPARE(FMessages, QStringList{QStringLiteral("mtError|Error|Could not initialize port!")});
  QCOMPARE(
      FDetails,
      QStringList{QStringLiteral("the I2C bus '%1' is not %2").arg(shown, QLatin1String(discovery::kI2cBusExpected))});
  QFile written(IniPath());
  QVERIFY(written.open(QIODevice::ReadOnly));
  QCOMPARE(written.readAll(), file);

  // Once the user picks the port, it is opened.
  QVERIFY(RunDialog(form, [](TfrmSettings& f) {
    Child<QComboBox>(f, "cbI2cBus")->setCurrentIndex(0);
    ClickOk(f);
  }));
  QVERIFY(HandleOf(form) != nullptr);
  QCOMPARE(FakeCalls(), QStringLiteral("WirelinkOpen(0x378) "));
}

// A bus with a line break, from the variables, is chosen but never written:
// the file keeps its lines. One with a control character that the file
// already holds is kept as it is, but OK is refused until another is picked.
void TestSettingsForm::busTheFileCannotHoldIsRefused() {
  qputenv("WIRELINK_BACKEND", "i2c-dev");
  // Written out as it is, this value would end its line and start a second [Device] section with
  // Address=5. The file must instead hold the plain defaults, with device 0 and no I2cBus key at
  // all.
  qputenv("WIRELINK_I2C_BUS", "/tmp/x\n[Device]\nAddress=5");
  const QString escaped = QStringLiteral("/tmp/x\\n[Device]\\nAddress=5");
  const QStringList defaults = {
      "[Port]", "Address=378", "[Device]", "Address=0", "[Read]", "Delay=20", "RetriesCount=15",
  };
  {
    TfrmSettings form(nullptr, IniPath());
    QCOMPARE(Child<QComboBox>(form, "cbI2cBus")->currentText(), escaped + QStringLiteral(": not found"));
    QCOMPARE(FMessages, QStringList{WriteFailed});
    QVERIFY2(FDetails.constFirst().contains(escaped), qPrintable(FDetails.constFirst()));
    QCOMPARE(FileLines(IniPath()), defaults);
  }
  // Removed before the second form is built, so that its bus comes from the file and not from the
  // variables.
  qunsetenv("WIRELINK_BACKEND");
  qunsetenv("WIRELINK_I2C_BUS");

  WriteIni("[Port]\nAddress=378\nI2cBus=/tmp/b\x1b[2J\n");
  TfrmSettings form(nullptr, IniPath());
  // Dropped so that the lists hold only what pressing OK reports.
  FMessages.clear();
  FDetails.clear();
  QVERIFY(RunDialog(form, [this](TfrmSettings& f) {
    ClickOk(f);
    // The refused OK leaves the dialog open. The handler records the warning and returns at once,
    // so the step can go on to choose another item and press OK again.
    QVERIFY(f.isVisible());
    QCOMPARE(FMessages, QStringList{QStringLiteral(
                            "mtWarning|Warning|The I2C bus can't be kept: its name holds a control character. "
                            "Choose another.")});
    QCOMPARE(FDetails, QStringList{QStringLiteral("/tmp/b\\x1b[2J")});
    Child<QComboBox>(f, "cbI2cBus")->setCurrentIndex(0);
    ClickOk(f);
  }));
  // An empty string and not "<missing>": going back to the port empties the key but leaves it in
  // the file.
  QCOMPARE(ReadSetting(IniPath(), "Port", "I2cBus"), QString());
  QCOMPARE(form.GetI2cBus(), QString());
}

// Chosen by keyboard alone; the next connection goes through i2c-dev to that
// bus, and back through the back-end the variables give once the port is
// chosen again.
void TestSettingsForm::chosenBusIsReachedThroughI2cDev() {
  ListFixtureBuses();
  // Stays set for the whole test, so that the last part can show the connection returning to this
  // back-end once the bus is given up.
  qputenv("WIRELINK_BACKEND", "sim");
  TfrmSettings form(nullptr, IniPath());
  QCOMPARE(Items(Child<QComboBox>(form, "cbI2cBus")),
           QStringList({"None: the LPT port above", "i2c-0: SMBus I801 adapter at efa0",
                        "i2c-3: CH341 I2C USB bus 003 device 004"}));
  QVERIFY(HandleOf(form) != nullptr);
  QCOMPARE(FakeOpenedWith(), QStringLiteral("backend=sim portBase=0x378"));

  QVERIFY(RunDialog(form, [](TfrmSettings& f) {
    // The bus list comes after the read settings and before the buttons.
    const auto focused = [&f] { return f.focusWidget() ? f.focusWidget()->objectName() : QString(); };
    QStringList order;
    // Tabs forward and notes each control passed, until the bus list has the focus. The limit of 8
    // ends the loop if the list can't be reached, and the check below then reports the order
    // found.
    while (order.size() < 8 && focused() != QLatin1String("cbI2cBus")) {
      order << focused();
      PressKey(f, Qt::Key_Tab);
    }
    QVERIFY2(order.endsWith(QStringLiteral("trkRetryCount")), qPrintable(order.join(' ')));
    PressKey(f, Qt::Key_Tab);
    QCOMPARE(focused(), QStringLiteral("btnOK"));
    // Tab went on to OK, so one step back returns to the bus list. Two presses of Down then go
    // from "None" past i2c-0 to i2c-3.
    PressKey(f, Qt::Key_Backtab);
    PressKey(f, Qt::Key_Down);
    PressKey(f, Qt::Key_Down);
    PressKey(f, Qt::Key_Return);  // the default button: OK
  }));
  QCOMPARE(form.GetI2cBus(), QStringLiteral("/dev/i2c-3"));
  QCOMPARE(ReadSetting(IniPath(), "Port", "I2cBus"), QStringLiteral("/dev/i2c-3"));
  QVERIFY(HandleOf(form) != nullptr);
  // The record of calls shows the same port base for both connections. Only the options compared
  // next tell that the second one went to the bus.
  QCOMPARE(FakeCalls(), QStringLiteral("WirelinkOpen(0x378) UnInitialize WirelinkOpen(0x378) "));
  QCOMPARE(FakeOpenedWith(), QStringLiteral("backend=i2c-dev portBase=0x378 i2cBus=/dev/i2c-3"));

  QVERIFY(RunDialog(form, [](TfrmSettings& f) {
    Child<QComboBox>(f, "cbI2cBus")->setCurrentIndex(0);
    ClickOk(f);
  }));
  QCOMPARE(ReadSetting(IniPath(), "Port", "I2cBus"), QString());
  QVERIFY(HandleOf(form) != nullptr);
  QCOMPARE(FakeOpenedWith(), QStringLiteral("backend=sim portBase=0x378"));
}

// A bus the program was started on, by --bus or by the two variables, is the
// choice, over the file's, and kept. A port chosen later goes through the
// default back-end, not through the bus.
void TestSettingsForm::busTheProgramStartedOnIsChosen_data() {
  QTest::addColumn<bool>("byCommandLine");
  QTest::addColumn<QString>("portOpenedWith");

  // With --bus no back-end is named for the port, which leaves the choice to the library. In the
  // other row WIRELINK_BACKEND still says i2c-dev during the second connection, so ppdev has to be
  // named to override it.
  QTest::newRow("--bus") << true << "portBase=0x278";
  QTest::newRow("the two variables") << false << "backend=ppdev portBase=0x278";
}

void TestSettingsForm::busTheProgramStartedOnIsChosen() {
  QFETCH(bool, byCommandLine);
  QFETCH(QString, portOpenedWith);
  WriteIni("[Port]\nAddress=278\n");
  discovery::LinkOptions choices;
  if (byCommandLine) {
    choices.i2cBus = "/dev/i2c-5";
  } else {
    qputenv("WIRELINK_BACKEND", "i2c-dev");
    qputenv("WIRELINK_I2C_BUS", "/dev/i2c-5");
  }
  TfrmSettings form(nullptr, IniPath(), choices);
  QCOMPARE(form.GetI2cBus(), QStringLiteral("/dev/i2c-5"));
  QCOMPARE(Child<QComboBox>(form, "cbI2cBus")->currentText(), QStringLiteral("i2c-5: not found"));
  QCOMPARE(ReadSetting(IniPath(), "Port", "I2cBus"), QStringLiteral("/dev/i2c-5"));
  QCOMPARE(ReadSetting(IniPath(), "Port", "Address"), QStringLiteral("278"));
  QVERIFY(HandleOf(form) != nullptr);
  // The file's port is 278, yet the base passed along with a bus is 378: the chosen port has no
  // part in a connection through i2c-dev. It shows up again below, once the port is selected.
  QCOMPARE(FakeOpenedWith(), QStringLiteral("backend=i2c-dev portBase=0x378 i2cBus=/dev/i2c-5"));

  QVERIFY(RunDialog(form, [](TfrmSettings& f) {
    Child<QComboBox>(f, "cbI2cBus")->setCurrentIndex(0);
    ClickOk(f);
  }));
  QVERIFY(HandleOf(form) != nullptr);
  QCOMPARE(FakeCalls(), QStringLiteral("WirelinkOpen(0x378) UnInitialize WirelinkOpen(0x278) "));
  QCOMPARE(FakeOpenedWith(), portOpenedWith);
}

// The command line's choices go to the library as options, over the
// variables, which still give what they leave open; the process environment
// is the same after every connection as before.
void TestSettingsForm::choicesReachTheLibraryAndNeverTheEnvironment() {
  ListFixtureBuses();
  qputenv("WIRELINK_BACKEND", "ppdev");
  qputenv("WIRELINK_SIM_FAULT", "absent");
  // Taken after the variables are set and before the form exists, so that any change made by the
  // form or by a connection would show.
  const QStringList environment = WirelinkVariables();
  const std::string trace = FFolder->filePath(QStringLiteral("bus.vcd")).toStdString();
  discovery::LinkOptions choices;  // --backend sim --trace FILE
  choices.backend = "sim";
  choices.sim["WIRELINK_SIM_TRACE"] = trace;
  TfrmSettings form(nullptr, IniPath(), choices);

  QVERIFY(HandleOf(form) != nullptr);
  // Each option has its own source: the back-end and the trace file come from choices, with sim
  // replacing the variable's ppdev, while the fault, which choices leaves open, comes from
  // WIRELINK_SIM_FAULT.
  QCOMPARE(FakeOpenedWith(),
           QStringLiteral("backend=sim portBase=0x378 simFault=absent simTrace=%1").arg(QString::fromStdString(trace)));
  QCOMPARE(WirelinkVariables(), environment);

  // A bus chosen here takes nothing of the bench along.
  QVERIFY(RunDialog(form, [](TfrmSettings& f) {
    Child<QComboBox>(f, "cbI2cBus")->setCurrentIndex(2);
    ClickOk(f);
  }));
  QVERIFY(HandleOf(form) != nullptr);
  // Neither the fault nor the trace file is passed to a real bus, although the variable and the
  // choices are both still there.
  QCOMPARE(FakeOpenedWith(), QStringLiteral("backend=i2c-dev portBase=0x378 i2cBus=/dev/i2c-3"));
  QCOMPARE(WirelinkVariables(), environment);
  QCOMPARE(FMessages, QStringList());
}

// "Could not initialize port!" stays; beneath it the library's cause, with
// the hint for the place the dialog tried to open.
void TestSettingsForm::failedOpenTellsItsCauseBeneath_data() {
  QTest::addColumn<int>("busIndex");  // 0: the port
  QTest::addColumn<int>("cause");     // set in the fake, with text; 0: the fake's own
  QTest::addColumn<QByteArray>("text");

  QTest::newRow("the library's own words") << 0 << 0 << QByteArray("the fake opens no port at 0x378");
  QTest::newRow("no permission for the port")
      << 0 << int(WIRELINK_CAUSE_NO_PERMISSION) << QByteArray("no access to /dev/parport0");
  QTest::newRow("no permission for a bus")
      << 2 << int(WIRELINK_CAUSE_NO_PERMISSION) << QByteArray("no access to /dev/i2c-3");
  // What the library quotes is shown with its control characters escaped.
  QTest::newRow("a state path with an escape")
      << 0 << int(WIRELINK_CAUSE_OPEN_FAILED) << QByteArray("cannot lock /tmp/s\x1b]0;x\x07.state");
}

void TestSettingsForm::failedOpenTellsItsCauseBeneath() {
  QFETCH(int, busIndex);
  QFETCH(int, cause);
  QFETCH(QByteArray, text);
  ListFixtureBuses();
  TfrmSettings form(nullptr, IniPath());
  // Changing the list is enough: what the dialog shows is in force without opening it or pressing
  // OK.
  Child<QComboBox>(form, "cbI2cBus")->setCurrentIndex(busIndex);
  FakeSetInitializeResult(WIRELINK_PORT_UNAVAILABLE);
  if (cause != 0) {
    FakeSetFailure(cause, text.constData());
  }

  QCOMPARE(HandleOf(form), nullptr);

  // Describes the place that should have been tried. For the port it stays at its defaults; item 2
  // of the bus list is /dev/i2c-3.
  discovery::LinkOptions tried;
  if (busIndex != 0) {
    tried.backend = "i2c-dev";
    tried.i2cBus = "/dev/i2c-3";
  }
  WirelinkFailure failure = chipops::NoFailure();
  failure.cause = cause != 0 ? cause : WIRELINK_CAUSE_OPEN_FAILED;
  failure.result = WIRELINK_PORT_UNAVAILABLE;
  // Copies no more than the field holds and always ends it with a zero, so a longer text would be
  // cut short.
  qstrncpy(failure.text, text.constData(), sizeof failure.text);
  QCOMPARE(FMessages, QStringList{QStringLiteral("mtError|Error|Could not initialize port!")});
  QCOMPARE(FDetails, QStringList{QString::fromStdString(chipops::ShownText(chipops::OpenFailureText(tried, failure)))});
  // The expected text above is built with OpenFailureText, as a whole. This check stands apart
  // from that function's wording: the detail must begin with the library's own words, escaped.
  QVERIFY2(FDetails.first().startsWith(QString::fromStdString(chipops::ShownText(text.toStdString()))),
           qPrintable(FDetails.first()));
}

void TestSettingsForm::layoutFollowsTheDesign() {
  TfrmSettings form(nullptr, IniPath());
  QCOMPARE(form.windowTitle(), QStringLiteral("Settings"));
  QCOMPARE(form.size(), QSize(314, 278));
  // Equal limits mean that the user can't resize the dialog.
  QCOMPARE(form.minimumSize(), form.maximumSize());
  QVERIFY(!(form.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));

  struct Place {
    // One control as the design has it. The geometry is relative to the parent, and the size may
    // be 0 in either direction, where the style or the font decides it.
    const char* name;
    const char* parent;
    QRect geometry;  // a height of 0: the control's own
    const char* caption;
  };
  const Place places[] = {
      {"GroupBox1", "frmSettings", {8, 12, 113, 53}, "LPT Port Address"},
      {"cbPorts", "GroupBox1", {20, 20, 77, 0}, "378"},
      {"GroupBox2", "frmSettings", {8, 92, 113, 53}, "Device Address"},
      {"cbAddress", "GroupBox2", {24, 20, 65, 0}, "0"},
      {"GroupBox3", "frmSettings", {128, 12, 177, 133}, "Read Retries"},
      {"lblDelay", "GroupBox3", {16, 20, 0, 0}, "Delay between reads (ms):"},
      {"trkDelay", "GroupBox3", {11, 36, 150, 33}, "20 ms"},
      {"lblRetryCount", "GroupBox3", {16, 76, 0, 0}, "Number of retries:"},
      {"trkRetryCount", "GroupBox3", {11, 92, 150, 33}, "15"},
      {"GroupBox4", "frmSettings", {8, 152, 297, 53}, "I2C Bus"},
      {"cbI2cBus", "GroupBox4", {12, 20, 273, 0}, "None: the LPT port above"},
      {"Bevel1", "frmSettings", {8, 228, 297, 3}, ""},
      {"btnOK", "frmSettings", {145, 244, 75, 25}, "&OK"},
      {"btnCancel", "frmSettings", {225, 244, 75, 25}, "&Cancel"},
  };
  for (const Place& place : places) {
    const QWidget* control = Child<QWidget>(form, place.name);
    QVERIFY2(control->parentWidget()->objectName() == QLatin1String(place.parent), place.name);
    QRect expected = place.geometry;
    // A 0 is replaced by the control's real size, so the comparison below checks only its position
    // in that direction. Whether it fits in its parent is checked separately.
    if (expected.width() == 0) {
      expected.setWidth(control->width());
    }
    if (expected.height() == 0) {
      expected.setHeight(control->height());
    }
    QVERIFY2(control->geometry() == expected, place.name);
    // right() and bottom() are the last pixels inside, hence "less than". The bus list starts at
    // 12 and is 273 wide, so right() is 284, within a group box 297 wide.
    QVERIFY2(control->geometry().right() < control->parentWidget()->width() &&
                 control->geometry().bottom() < control->parentWidget()->height(),
             place.name);

    QString caption;
    if (auto* box = qobject_cast<const QGroupBox*>(control)) {
      caption = box->title();
    } else if (auto* list = qobject_cast<const QComboBox*>(control)) {
      caption = list->currentText();
    } else if (auto* label = qobject_cast<const QLabel*>(control)) {
      caption = label->text();
    } else if (auto* button = qobject_cast<const QPushButton*>(control)) {
      caption = button->text();
    } else {
      // Whatever is none of the kinds above is checked by its tooltip. For the two sliders that is
      // the current value, such as "20 ms".
      caption = control->toolTip();
    }
    QVERIFY2(caption == QLatin1String(place.caption), place.name);
  }

  auto* ports = Child<QComboBox>(form, "cbPorts");
  auto* addresses = Child<QComboBox>(form, "cbAddress");
  QVERIFY(!ports->isEditable() && !addresses->isEditable());
  QCOMPARE(ports->count(), 3);
  QCOMPARE(QStringList({ports->itemText(0), ports->itemText(1), ports->itemText(2)}),
           QStringList({"378", "3BC", "278"}));
  QCOMPARE(addresses->count(), 8);
  QCOMPARE(addresses->itemText(7), QStringLiteral("7"));

  struct Bar {
    const char* name;
    int minimum, maximum, tickInterval;
  };
  for (const Bar& bar : {Bar{"trkDelay", 10, 100, 10}, Bar{"trkRetryCount", 1, 50, 5}}) {
    const QSlider* slider = Child<QSlider>(form, bar.name);
    QVERIFY2(slider->orientation() == Qt::Horizontal && slider->tickPosition() == QSlider::TicksAbove, bar.name);
    QVERIFY2(slider->minimum() == bar.minimum && slider->maximum() == bar.maximum, bar.name);
    QVERIFY2(slider->tickInterval() == bar.tickInterval, bar.name);
  }
  // The hint follows the bar as the user moves it.
  QSlider* delay = Child<QSlider>(form, "trkDelay");
  // One press of the right arrow moves the bar by a single step, from the default 20 to 21.
  QTest::keyClick(delay, Qt::Key_Right);
  QCOMPARE(delay->toolTip(), QStringLiteral("21 ms"));

  QVERIFY(Child<QPushButton>(form, "btnOK")->isDefault());
  QVERIFY(!Child<QPushButton>(form, "btnCancel")->isDefault());
}

void TestSettingsForm::everyControlHasAnAccessibleName() {
  TfrmSettings form(nullptr, IniPath());
  // A control's name, or the name of what labels it (its buddy label or its
  // group box): on Linux Qt names a drop-down list by its current text and
  // leaves the label to the relation.
  const QHash<QString, QString> named = {
      {"cbPorts", "LPT Port Address"},
      {"cbAddress", "Device Address"},
      {"trkDelay", "Delay between reads (ms)"},
      {"trkRetryCount", "Number of retries"},
      {"cbI2cBus", "I2C Bus"},
      {"btnOK", "OK"},
      {"btnCancel", "Cancel"},
  };
  // Counted so that the table must match in both directions: each control found has to be in it,
  // and the equal totals at the end show that no entry is without its control. A new control that
  // takes the focus needs an object name and a line in the table.
  int focusable = 0;
  for (QWidget* control : form.findChildren<QWidget*>()) {
    if (control->focusPolicy() == Qt::NoFocus || control->objectName().isEmpty()) {
      continue;
    }
    ++focusable;
    const QString name = control->objectName();
    QVERIFY2(named.contains(name), qPrintable(name));
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
    QVERIFY(accessible);
    // Collects the control's own name and those of whatever labels it; one match is enough. The
    // colon is taken off because the labels end in one, as in "Number of retries:", and the table
    // has none.
    QStringList names = {accessible->text(QAccessible::Name)};
    for (const auto& relation : accessible->relations(QAccessible::Label)) {
      names << relation.first->text(QAccessible::Name).remove(QLatin1Char(':'));
    }
    QVERIFY2(names.contains(named.value(name)), qPrintable(name + ": " + names.join(", ")));
  }
  QCOMPARE(focusable, named.size());
}

// Beside the program in a build tree or a copied folder; in the user's
// folder for an installed program (PREFIX/bin, its library in PREFIX/lib...),
// even when its folder can be written, as it can by root.
void TestSettingsForm::settingsLocation_data() {
  QTest::addColumn<QString>("folder");  // the program's, within the test's folder
  QTest::addColumn<bool>("libraryBeside");
  QTest::addColumn<bool>("besideProgram");

  // The rows vary the two signs: a folder called bin and the library beside the program. Only bin
  // without the library counts as installed. With the library there, or in a folder of another
  // name, the settings stay beside the program.
  QTest::newRow("build tree") << "build/bin" << true << true;
  QTest::newRow("installed") << "prefix/bin" << false << false;
  QTest::newRow("copied folder with the library") << "tools" << true << true;
  QTest::newRow("copied folder without it") << "tools" << false << true;
}

void TestSettingsForm::settingsLocation() {
  QFETCH(QString, folder);
  QFETCH(bool, libraryBeside);
  QFETCH(bool, besideProgram);
  const QDir programFolder(FFolder->filePath(folder));
  QVERIFY(QDir().mkpath(programFolder.path()));
  const QString program = programFolder.filePath(QStringLiteral("horalux_demo"));
  // An empty file will do, as the program is never run. The temporary QFile creates it and closes
  // it at the end of the statement.
  QFile(program).open(QIODevice::WriteOnly);
  if (libraryBeside) {
    QFile(programFolder.filePath(QString::fromLatin1(uwirelink::LibraryFileName))).open(QIODevice::WriteOnly);
  }
  // Passed in as an argument, so the test stays within its own folder and the real settings of
  // whoever runs it are not touched. The folder is not created here, since only the path is worked
  // out.
  const QString config = FFolder->filePath(QStringLiteral("home/.config/horalux_demo"));

  const QString expected = besideProgram ? programFolder.filePath(QStringLiteral("horalux_demo.ini"))
                                         : QDir(config).filePath(QStringLiteral("horalux_demo.ini"));
  QCOMPARE(TfrmSettings::IniFileNameFor(program, config), expected);
  QCOMPARE(TfrmSettings::IsInstalledProgram(program), !besideProgram);
}

// Supplies main() with a QApplication, which the widgets need. The include after it brings in the
// meta-object code, which has to be compiled here because the class is declared in this source and
// not in a header.
QTEST_MAIN(TestSettingsForm)
#include "uSettingsFormTest.moc"
