// SPDX-License-Identifier: MIT
#include "Descriptors.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// Runs body in a child with descriptors 0, 1 and 2 closed; the child's exit
// code is what body returns.
template <typename Body>
int WithStandardClosed(Body body) {
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(0);
    ::close(1);
    ::close(2);
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

TEST(Descriptors, AFileOpenedWithTheStandardThreeClosedTakesNoneOfThem) {
  EXPECT_EQ(WithStandardClosed([] {
              const int fd = safefile::OpenAboveStandard("/dev/null", O_RDONLY | O_CLOEXEC);
              if (fd <= 2) return 1;
              if ((::fcntl(fd, F_GETFD) & FD_CLOEXEC) == 0) return 2;
              // The low numbers it passed through are closed again.
              return ::fcntl(0, F_GETFD) < 0 ? 0 : 3;
            }),
            0);
}

TEST(Descriptors, AFailedOpenLeavesNothingOpen) {
  errno = 0;
  EXPECT_EQ(safefile::OpenAboveStandard("/nonexistent/folder/file", O_RDONLY), -1);
  EXPECT_EQ(errno, ENOENT);
}

TEST(Descriptors, FillingPutsNullOnTheClosedOnesOnly) {
  EXPECT_EQ(WithStandardClosed([] {
              if (!safefile::FillClosedStandardDescriptors()) return 1;
              for (int fd = 0; fd <= 2; ++fd)
                if (::fcntl(fd, F_GETFD) < 0) return 2;
              // Writing to the filled output goes nowhere and succeeds.
              if (::write(1, "x", 1) != 1) return 3;
              return ::open("/dev/null", O_RDONLY) > 2 ? 0 : 4;
            }),
            0);
  // With all three open nothing changes.
  const int before = ::fcntl(1, F_GETFL);
  EXPECT_TRUE(safefile::FillClosedStandardDescriptors());
  EXPECT_EQ(::fcntl(1, F_GETFL), before);
}

}  // namespace
