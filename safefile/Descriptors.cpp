// SPDX-License-Identifier: MIT
#include "Descriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace safefile {

// Moves descriptors that land on 0 to 2 up to 3 or higher by duplicating them, and separately
// plugs closed low numbers with /dev/null.
int KeepAboveStandard(int fd) {
  if (fd < 0 || fd > STDERR_FILENO) return fd;
  const int flags = ::fcntl(fd, F_GETFD);
  // When the flags can't be read, the duplicate gets close-on-exec.
  const int command = (flags >= 0 && (flags & FD_CLOEXEC) == 0) ? F_DUPFD : F_DUPFD_CLOEXEC;
  const int moved = ::fcntl(fd, command, STDERR_FILENO + 1);
  // close() may overwrite the errno of a failed duplication.
  const int error = errno;
  ::close(fd);
  errno = error;
  return moved;
}

int OpenAboveStandard(const char* path, int flags, mode_t mode) {
  int fd;
  do {
    fd = ::open(path, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return KeepAboveStandard(fd);
}

bool FillClosedStandardDescriptors() {
  // Ascending order matters: with 0 and 2 closed, 0 is filled first, so the next open yields 2.
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lowest free number is fd itself, as the ones below it are open now.
    const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened < 0) return false;
    if (opened != fd) {
      ::close(opened);
      errno = EBADF;
      return false;
    }
  }
  return true;
}

}  // namespace safefile
