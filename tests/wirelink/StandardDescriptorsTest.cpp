// SPDX-License-Identifier: MIT
// No file or device a back-end opens takes descriptor 0, 1 or 2, also in a
// caller started with them closed: what that caller prints later must not
// land in a lock file or on the port.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "backends/DevPortDriver.h"
#include "backends/PpdevSystem.h"

namespace wirelink {
namespace {

// Runs open in a child with 0, 1 and 2 closed; 0 when open succeeded and the
// three are still closed afterwards, else the standard descriptor that was
// taken plus one (or 10 when open failed).
int OpenedWithStandardClosed(const std::function<bool()>& open) {
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(0);
    ::close(1);
    ::close(2);
    if (!open()) ::_exit(10);
    for (int fd = 0; fd <= 2; ++fd) {
      if (::fcntl(fd, F_GETFD) >= 0) ::_exit(fd + 1);
    }
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

TEST(StandardDescriptors, BackEndsOpenAboveThem) {
  std::string pattern = ::testing::TempDir() + "horalux_fds_XXXXXX";
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const std::filesystem::path folder = pattern;
  std::ofstream(folder / "port") << std::string(0x400, '\0');
  const struct {
    const char* name;
    std::function<bool()> open;
  } cases[] = {
      // The lock file of the base and the port's device, both kept open.
      {"devport", [&] { return (new DevPortDriver((folder / "port").string(), folder.string()))->Attach(0x378); }},
      {"ppdev", [] { return LinuxPpdevSystem().Open("/dev/null") > 2; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(OpenedWithStandardClosed(c.open), 0);
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace wirelink
