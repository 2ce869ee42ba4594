/*
 * Gives byte access to I/O ports through one shared device descriptor, with a lock file for each
 * base in use. Attach takes the lock of a base for its first user, opens the device if it is not
 * open yet, and only then counts the user both for the base and for the whole driver. Detach
 * lowers both counts and closes whichever descriptor has lost its last user. Read and Write depend
 * on that device descriptor and fail while it is closed.
 */
#include "DevPortDriver.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "../CallFailure.h"
#include "Descriptors.h"
#include "../DebugLog.h"

namespace wirelink {

DevPortDriver::DevPortDriver(std::string device, std::string lockFolder)
    : device(std::move(device)), lockFolder(std::move(lockFolder)) {}

DevPortDriver::~DevPortDriver() {
  if (fd >= 0) ::close(fd);
  for (auto& entry : locks) {
    if (entry.second.fd >= 0) ::close(entry.second.fd);  // closing lets the lock go
  }
}

// The lock file of the base: opened without following a link or waiting,
// regular files only; locked without waiting. The holder's pid is written
// into it, so that a refused opener can say who has the port.
bool DevPortDriver::LockBase(uint16_t base, BaseLock& lock) {
  char name[40];
  std::snprintf(name, sizeof name, "/wirelink-port-%04X.lock", static_cast<unsigned>(base));
  const std::string path = lockFolder + name;
  const int lockFd = safefile::OpenAboveStandard(
      path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0644);
  if (lockFd < 0) {
    const int error = errno;
    NoteFailure(OpenCause(error), error, "cannot open the lock file " + path + ": " + std::strerror(error));
    return false;
  }
  struct stat status {};
  if (::fstat(lockFd, &status) != 0 || !S_ISREG(status.st_mode)) {
    NoteFailure(WIRELINK_CAUSE_OPEN_FAILED, 0, path + " is not a regular file: the port is not opened");
    ::close(lockFd);
    return false;
  }
  if (::flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
    // errno is saved before pread, which may overwrite it; the saved value decides below whether
    // the port is busy or the lock failed for another reason.
    const int error = errno;
    char holder[32] = {};
    const ssize_t got = ::pread(lockFd, holder, sizeof holder - 1, 0);
    // Ends the text at what was read, then cuts it at the line break: "1234\n" gives "1234". An
    // empty or unreadable file gives an empty string, reported as "?".
    holder[got > 0 ? got : 0] = '\0';
    holder[std::strcspn(holder, "\r\n")] = '\0';
    if (error == EWOULDBLOCK) {
      char text[64];
      std::snprintf(text, sizeof text, "the port at 0x%X is in use by process ", static_cast<unsigned>(base));
      NoteFailure(WIRELINK_CAUSE_PORT_BUSY, EBUSY,
                  text + std::string(holder[0] != '\0' ? holder : "?") + " (" + path + ")");
    } else {
      NoteFailure(WIRELINK_CAUSE_OPEN_FAILED, error, "cannot lock " + path + ": " + std::strerror(error));
    }
    ::close(lockFd);
    return false;
  }
  char pid[24];
  const int length = std::snprintf(pid, sizeof pid, "%ld\n", static_cast<long>(::getpid()));
  // The old content is cut off first; otherwise writing 99 over 12345 would leave digits of the
  // earlier pid behind.
  if (::ftruncate(lockFd, 0) != 0 || ::pwrite(lockFd, pid, static_cast<size_t>(length), 0) != length) {
    DebugLog("cannot write %s: %s (the port is locked all the same)", path.c_str(), std::strerror(errno));
  }
  lock.fd = lockFd;
  return true;
}

bool DevPortDriver::Attach(uint16_t base) {
  // Indexing the map creates the entry, so each failure that leaves the base without users has to
  // erase it again.
  BaseLock& lock = locks[base];
  if (lock.users == 0 && !LockBase(base, lock)) {
    locks.erase(base);
    return false;
  }
  if (fd < 0) {
    fd = safefile::OpenAboveStandard(device.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
      const int error = errno;
      NoteFailure(OpenCause(error), error, "cannot open " + device + ": " + std::strerror(error));
      // No users yet means the lock was taken by this very call, so it is let go; a base with
      // earlier users keeps its lock.
      if (lock.users == 0) {
        ::close(lock.fd);
        locks.erase(base);
      }
      return false;
    }
  }
  lock.users += 1;
  users += 1;
  return true;
}

void DevPortDriver::Detach(uint16_t base) {
  auto found = locks.find(base);
  if (found != locks.end() && --found->second.users <= 0) {
    ::close(found->second.fd);
    locks.erase(found);
  }
  users -= 1;
  if (users <= 0 && fd >= 0) {
    ::close(fd);
    fd = -1;
    users = 0;
  }
}

bool DevPortDriver::RequestFailed(const char* what, uint16_t address) {
  const int error = errno;
  char text[64];
  std::snprintf(text, sizeof text, "%s port 0x%X through ", what, static_cast<unsigned>(address));
  NoteFailure(WIRELINK_CAUSE_PORT_REQUEST_FAILED, error, text + device + " failed: " + std::strerror(error));
  return false;
}

bool DevPortDriver::Read(uint16_t address, uint8_t& value) {
  if (fd < 0) return false;
  uint8_t byte = 0;
  // The file offset is the I/O address itself, so the status register of base 0x378 is one byte at
  // offset 0x379.
  if (::pread(fd, &byte, 1, address) != 1) return RequestFailed("reading", address);
  value = byte;
  return true;
}

bool DevPortDriver::Write(uint16_t address, uint8_t value) {
  if (fd < 0) return false;
  return ::pwrite(fd, &value, 1, address) == 1 || RequestFailed("writing", address);
}

}  // namespace wirelink
