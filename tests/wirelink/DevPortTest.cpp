// The /dev/port back-end's lock per base, with a plain file standing in for
// /dev/port and a folder of the test's own for /run/lock. Two drivers in one
// process hold two open lock files, as two processes would.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "backends/DevPortDriver.h"

namespace wirelink {
namespace {

// Attaches DevPortDriver objects to port bases and checks which attachments the lock files in a
// temporary folder allow. SetUp creates the folder and the port file before a driver is built on
// them, and TearDown deletes both. A base belongs to one driver until that driver has detached as
// often as it attached, while different bases are independent.
class DevPortLock : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X characters in place, so it needs a writable string, which then
    // holds the real path.
    std::string pattern = ::testing::TempDir() + "horalux_devport_XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder = pattern;
    std::ofstream(folder / "port") << std::string(0x400, '\0');
  }
  void TearDown() override { std::filesystem::remove_all(folder); }

  std::filesystem::path folder;
};

TEST_F(DevPortLock, ASecondOpenerOfABaseIsRefusedAndToldWhoHasIt) {
  DevPortDriver first((folder / "port").string(), folder.string());
  DevPortDriver second((folder / "port").string(), folder.string());
  ASSERT_TRUE(first.Attach(0x378));
  ASSERT_TRUE(first.Attach(0x378)) << "a second connection of the same holder";

  setenv("WIRELINK_DEBUG", "1", 1);
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(second.Attach(0x378));
  const std::string said = ::testing::internal::GetCapturedStderr();
  unsetenv("WIRELINK_DEBUG");
  EXPECT_NE(said.find("in use by process " + std::to_string(getpid())), std::string::npos) << said;
  EXPECT_FALSE(second.Write(0x378, 0x55)) << "nothing opened for the refused base";

  ASSERT_TRUE(second.Attach(0x278)) << "another base is free";
  // The first driver attached twice, so this Detach takes its count from two to one and the lock
  // stays.
  first.Detach(0x378);
  EXPECT_FALSE(second.Attach(0x378)) << "still held by the first's other connection";
  first.Detach(0x378);
  EXPECT_TRUE(second.Attach(0x378)) << "let go at the last release";
  second.Detach(0x378);
  second.Detach(0x278);
}

TEST_F(DevPortLock, ALockPathThatIsNoRegularFileRefusesTheBase) {
  std::filesystem::create_directory(folder / "wirelink-port-0378.lock");
  // The link dangles: its target would come into being only if opening the lock file went through
  // the link.
  std::filesystem::create_symlink(folder / "elsewhere", folder / "wirelink-port-0278.lock");
  DevPortDriver driver((folder / "port").string(), folder.string());
  EXPECT_FALSE(driver.Attach(0x378));
  EXPECT_FALSE(driver.Attach(0x278));
  EXPECT_FALSE(std::filesystem::exists(folder / "elsewhere")) << "the link is not followed";
  EXPECT_TRUE(driver.Attach(0x3BC));
  driver.Detach(0x3BC);
}

}  // namespace
}  // namespace wirelink
