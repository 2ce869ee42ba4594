/*
 * Checks how the wirelink library is found, loaded, bound and released at run time, using fake
 * builds of it in folders named by the FAKE_ macros. The binding is state shared by the whole
 * process, so the fixture narrows the search before each test and puts everything back afterwards.
 * A test names a program folder, asks for a load, then looks at the loaded flag, the module handle
 * and the number of entry points set. Those three have to agree: twelve pointers with a handle, or
 * none without one.
 */
#include "uWirelink.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdint>
#include <iterator>

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include "TestPrinters.h"

namespace {

const QString CompleteFake = QStringLiteral(FAKE_COMPLETE_DIR "/libwirelink.so");

// How many of the twelve entry points are set. (The eight views of the
// header are the same variables as the table's.)
int EntryPointsSet() {
  // Counting rather than answering yes or no exposes a half-done binding: a load that gave up
  // midway without clearing up would show 1 to 11 instead of 0 or 12.
  const chipops::EntryPoints& e = uwirelink::EntryPoints();
  const bool set[] = {
      e.Initialize != nullptr,  e.UnInitialize != nullptr, e.SendByte != nullptr,   e.ReadByte != nullptr,
      e.SendWord != nullptr,    e.ReadWord != nullptr,     e.SendBuffer != nullptr, e.ReadBuffer != nullptr,
      e.OptionsInit != nullptr, e.Open != nullptr,         e.Write != nullptr,      e.Read != nullptr,
  };
  return static_cast<int>(std::count(std::begin(set), std::end(set), true));
}

class BindingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FEmpty.isValid());
    // With the search off, a copy installed on the machine can't satisfy a load that a test
    // expects to fail.
    uwirelink::SetSystemSearch(false);
  }

  void TearDown() override {
    // Runs even when a test stopped at a failed ASSERT, so no library, folder or setting leaks
    // into the next test. Tests that end with nothing loaded come through here too.
    uwirelink::UnloadLibraryBinding();
    uwirelink::SetProgramFolder(QString());
    uwirelink::SetSystemSearch(true);
    QDir::setCurrent(FWorkingFolder);
  }

  // QFile::copy doesn't overwrite: the result is false if the name is already taken in the folder.
  static bool CopyFake(const QString& folder, const QString& name = QStringLiteral("libwirelink.so")) {
    return QFile::copy(CompleteFake, QDir(folder).filePath(name));
  }

  QTemporaryDir FEmpty;
  // Taken when the fixture is constructed, before a test body can change the working folder.
  const QString FWorkingFolder = QDir::currentPath();
};

TEST_F(BindingTest, LoadsFromTheProgramFolderOnceAndBindsAllTwelve) {
  uwirelink::SetProgramFolder(QStringLiteral(FAKE_COMPLETE_DIR));
  uwirelink::LoadLibraryBinding();
  ASSERT_TRUE(uwirelink::LibraryLoaded());
  ASSERT_NE(uwirelink::LibraryHandle(), nullptr);
  EXPECT_EQ(EntryPointsSet(), 12);

  // Each bound to its own export.
  const chipops::EntryPoints& entry = uwirelink::EntryPoints();
  // Zeroed first, so a correct size afterwards can only have come from OptionsInit.
  WirelinkOptions options{};
  entry.OptionsInit(&options);
  EXPECT_EQ(options.size, sizeof options);
  options.portBase = 0x3BC;
  BusHandle handle = nullptr;
  EXPECT_EQ(entry.Open(&options, &handle, nullptr), uwirelink::BusSuccess);
  EXPECT_NE(handle, nullptr);
  std::uint8_t byte = 0;
  EXPECT_EQ(entry.Write(handle, 1, 2, &byte, 1, nullptr, 0, nullptr), uwirelink::BusSuccess);
  EXPECT_EQ(entry.Read(handle, 1, 2, &byte, 1, nullptr, 0, nullptr), uwirelink::BusSuccess);
  // Called by its name in the header, not through the table; port 0x378 differs from the 0x3BC
  // above, so the log tells the two opens apart.
  EXPECT_EQ(uwirelink::Initialize(0x378, &handle), uwirelink::BusSuccess);
  const auto calls = reinterpret_cast<const char* (*)()>(dlsym(uwirelink::LibraryHandle(), "FakeCalls"));
  ASSERT_NE(calls, nullptr);
  // The whole log is compared, so a pointer bound to the wrong export, a swapped argument or an
  // extra call fails here.
  EXPECT_STREQ(calls(), "WirelinkOpen(0x3BC) WirelinkWrite(1,2,1) WirelinkRead(1,2,1) Initialize(0x378) ");

  // Loaded is loaded: a second attempt neither looks elsewhere nor loads again.
  const uwirelink::ModuleHandle first = uwirelink::LibraryHandle();
  uwirelink::SetProgramFolder(FEmpty.path());
  uwirelink::LoadLibraryBinding();
  EXPECT_TRUE(uwirelink::LibraryLoaded());
  EXPECT_EQ(uwirelink::LibraryHandle(), first);
}

TEST_F(BindingTest, NeverLoadsFromTheWorkingFolder) {
  // With the system search on, as in the program; a copy installed on this
  // machine would be found rightly, so the case can't be told apart then.
  uwirelink::SetSystemSearch(true);
  if (void* installed = dlopen("libwirelink.so.1", RTLD_NOW | RTLD_LOCAL)) {
    dlclose(installed);
    GTEST_SKIP() << "libwirelink.so.1 is installed on this machine";
  }
  QTemporaryDir working;
  ASSERT_TRUE(CopyFake(working.path()));
  // Both file names are laid out as bait, since a search by bare name might ask for either.
  ASSERT_TRUE(CopyFake(working.path(), QStringLiteral("libwirelink.so.1")));
  ASSERT_TRUE(QDir(working.path()).mkdir(QStringLiteral("sub")));
  ASSERT_TRUE(CopyFake(working.filePath(QStringLiteral("sub"))));
  ASSERT_TRUE(QDir::setCurrent(working.path()));

  // An absolute folder without the library, then two relative ones that would lead to the copies
  // if resolved against the working folder.
  const QString folders[] = {FEmpty.path(), QStringLiteral("."), QStringLiteral("sub")};
  for (const QString& folder : folders) {
    SCOPED_TRACE(folder.toStdString());
    uwirelink::SetProgramFolder(folder);
    uwirelink::LoadLibraryBinding();
    EXPECT_FALSE(uwirelink::LibraryLoaded());
    EXPECT_EQ(uwirelink::LibraryHandle(), nullptr);
  }
}

TEST_F(BindingTest, RefusesALibraryThatLacksAnExport) {
  // Each file itself loads; what is missing is one of the original eight,
  // or one of the explicit four.
  const struct {
    const char* folder;
    const char* missing;
  } fakes[] = {{FAKE_INCOMPLETE_DIR, "ReadWord"}, {FAKE_INCOMPLETE_EXPLICIT_DIR, "WirelinkRead"}};
  for (const auto& fake : fakes) {
    SCOPED_TRACE(fake.missing);
    const QString file = QString::fromLatin1(fake.folder) + QStringLiteral("/libwirelink.so");
    // The path contains a slash, so dlopen opens exactly this file without searching. This proves
    // that a refusal below is due to the missing export, not to a broken file.
    void* direct = dlopen(file.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(direct, nullptr);
    EXPECT_NE(dlsym(direct, "Initialize"), nullptr);
    EXPECT_NE(dlsym(direct, "WirelinkOpen"), nullptr);
    EXPECT_EQ(dlsym(direct, fake.missing), nullptr);
    // Released before the binding's turn, so this handle doesn't keep the library in memory during
    // that attempt.
    dlclose(direct);

    uwirelink::SetProgramFolder(QString::fromLatin1(fake.folder));
    uwirelink::LoadLibraryBinding();
    EXPECT_FALSE(uwirelink::LibraryLoaded());
    EXPECT_EQ(uwirelink::LibraryHandle(), nullptr);
    EXPECT_EQ(EntryPointsSet(), 0);
  }
}

TEST_F(BindingTest, LoadsOnTheNextAttemptOnceTheFileIsInPlace) {
  uwirelink::SetProgramFolder(FEmpty.path());
  uwirelink::LoadLibraryBinding();
  ASSERT_FALSE(uwirelink::LibraryLoaded());
  EXPECT_EQ(EntryPointsSet(), 0);

  // Only the file is new: the program folder stays as set, so a remembered failure would show up
  // here.
  ASSERT_TRUE(CopyFake(FEmpty.path()));
  uwirelink::LoadLibraryBinding();
  EXPECT_TRUE(uwirelink::LibraryLoaded());
  EXPECT_EQ(EntryPointsSet(), 12);
}

TEST_F(BindingTest, ReleasingReturnsToTheInitialState) {
  uwirelink::SetProgramFolder(QStringLiteral(FAKE_COMPLETE_DIR));
  uwirelink::LoadLibraryBinding();
  ASSERT_TRUE(uwirelink::LibraryLoaded());
  uwirelink::UnloadLibraryBinding();
  EXPECT_FALSE(uwirelink::LibraryLoaded());
  EXPECT_EQ(uwirelink::LibraryHandle(), nullptr);
  EXPECT_EQ(EntryPointsSet(), 0);
  uwirelink::UnloadLibraryBinding();  // nothing loaded: harmless
}

}  // namespace
