/*
 * Decides from the path's type how to write: WriteFileSafely inspects both the name and what it
 * leads to, then writes directly, refuses, or replaces. Both ways of writing go through WriteAll,
 * and Reason adds the errno text to failures. In a replacement the old content stays in place
 * until the final rename.
 */
#include "SafeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace horalux {
namespace {

// A write may take only part of the text: if 4 of 10 bytes went out, the next call starts at
// offset 4. Interrupted calls are repeated.
bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

std::string Reason(const std::string& path, const char* what) {
  return path + ": " + what + ": " + std::strerror(errno);
}

}  // namespace

bool WriteFileSafely(const std::string& path, const std::string& text, std::string& error) {
  struct stat link {};
  struct stat target {};
  const bool exists = ::lstat(path.c_str(), &link) == 0;
  // A dangling link exists but has no target, so it passes the device branch and is refused as a
  // link.
  const bool targetExists = exists && ::stat(path.c_str(), &target) == 0;
  if (targetExists && !S_ISREG(target.st_mode)) {
    // A device or a FIFO: nothing to replace, write it as it is.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
      error = Reason(path, "cannot open");
      return false;
    }
    const bool written = WriteAll(fd, text);
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) error = Reason(path, "cannot write");
    return written && closed;
  }
  if (exists && S_ISLNK(link.st_mode)) {
    error = path + ": is a symbolic link; give the file it points to, or a new name";
    return false;
  }

  const size_t slash = path.rfind('/');
  // "/a" gives "/", "dir/a" gives "dir", and a bare name gives ".".
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string pattern = (folder == "/" ? "" : folder) + "/." + name + ".XXXXXX";
  std::vector<char> temporary(pattern.begin(), pattern.end());
  temporary.push_back('\0');
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);  // O_EXCL, mode 0600
  if (fd < 0) {
    error = Reason(folder, "cannot create a file in");
    return false;
  }
  // The mask can only be read by setting it, so it is put back at once.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  // Widens mkostemp's 0600 to the usual mode, and syncs the data before the rename makes it
  // visible.
  const bool written = ::fchmod(fd, 0666 & ~mask) == 0 && WriteAll(fd, text) && ::fsync(fd) == 0;
  const bool closed = ::close(fd) == 0;
  if (!written || !closed || std::rename(temporary.data(), path.c_str()) != 0) {
    error = Reason(path, "cannot write");
    ::unlink(temporary.data());
    return false;
  }
  return true;
}

}  // namespace horalux
