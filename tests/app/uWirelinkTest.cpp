#include "uWirelink.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <iterator>

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include "TestPrinters.h"

namespace {

const QString CompleteFake = QStringLiteral(FAKE_COMPLETE_DIR "/libwirelink.so");
const QString IncompleteFake = QStringLiteral(FAKE_INCOMPLETE_DIR "/libwirelink.so");

// How many of the eight entry points are set. (Always qualified: the public
// header declares functions of the same names at global scope.)
int EntryPointsSet() {
  namespace w = uwirelink;
  const bool set[] = {
      w::Initialize != nullptr, w::UnInitialize != nullptr, w::SendByte != nullptr,   w::ReadByte != nullptr,
      w::SendWord != nullptr,   w::ReadWord != nullptr,     w::SendBuffer != nullptr, w::ReadBuffer != nullptr,
  };
  return static_cast<int>(std::count(std::begin(set), std::end(set), true));
}

class BindingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FEmpty.isValid());
    uwirelink::SetSystemSearch(false);
  }

  void TearDown() override {
    uwirelink::UnloadLibraryBinding();
    uwirelink::SetProgramFolder(QString());
    uwirelink::SetSystemSearch(true);
    QDir::setCurrent(FWorkingFolder);
  }

  static bool CopyFake(const QString& folder, const QString& name = QStringLiteral("libwirelink.so")) {
    return QFile::copy(CompleteFake, QDir(folder).filePath(name));
  }

  QTemporaryDir FEmpty;
  const QString FWorkingFolder = QDir::currentPath();
};

TEST_F(BindingTest, LoadsFromTheProgramFolderOnceAndBindsAllEight) {
  uwirelink::SetProgramFolder(QStringLiteral(FAKE_COMPLETE_DIR));
  uwirelink::LoadLibraryBinding();
  ASSERT_TRUE(uwirelink::LibraryLoaded());
  ASSERT_NE(uwirelink::LibraryHandle(), nullptr);
  EXPECT_EQ(EntryPointsSet(), 8);

  BusHandle handle = nullptr;
  EXPECT_EQ(uwirelink::Initialize(0x378, &handle), uwirelink::BusSuccess);
  EXPECT_NE(handle, nullptr);
  const auto calls = reinterpret_cast<const char* (*)()>(dlsym(uwirelink::LibraryHandle(), "FakeCalls"));
  ASSERT_NE(calls, nullptr);
  EXPECT_STREQ(calls(), "Initialize(0x378) ");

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
  ASSERT_TRUE(CopyFake(working.path(), QStringLiteral("libwirelink.so.1")));
  ASSERT_TRUE(QDir(working.path()).mkdir(QStringLiteral("sub")));
  ASSERT_TRUE(CopyFake(working.filePath(QStringLiteral("sub"))));
  ASSERT_TRUE(QDir::setCurrent(working.path()));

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
  // The file itself loads; what is missing is ReadWord.
  void* direct = dlopen(IncompleteFake.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(direct, nullptr);
  EXPECT_NE(dlsym(direct, "Initialize"), nullptr);
  EXPECT_EQ(dlsym(direct, "ReadWord"), nullptr);
  dlclose(direct);

  uwirelink::SetProgramFolder(QStringLiteral(FAKE_INCOMPLETE_DIR));
  uwirelink::LoadLibraryBinding();
  EXPECT_FALSE(uwirelink::LibraryLoaded());
  EXPECT_EQ(uwirelink::LibraryHandle(), nullptr);
  EXPECT_EQ(EntryPointsSet(), 0);
}

TEST_F(BindingTest, LoadsOnTheNextAttemptOnceTheFileIsInPlace) {
  uwirelink::SetProgramFolder(FEmpty.path());
  uwirelink::LoadLibraryBinding();
  ASSERT_FALSE(uwirelink::LibraryLoaded());
  EXPECT_EQ(EntryPointsSet(), 0);

  ASSERT_TRUE(CopyFake(FEmpty.path()));
  uwirelink::LoadLibraryBinding();
  EXPECT_TRUE(uwirelink::LibraryLoaded());
  EXPECT_EQ(EntryPointsSet(), 8);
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
