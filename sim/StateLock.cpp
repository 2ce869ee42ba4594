/*
 * Keeps processes that share a state file apart by an exclusive flock on the file's folder. Open
 * must come first, since it supplies the descriptor that Acquire locks and Holder examines.
 * Acquire polls until it has the lock or the wait is over, and Release lets go but keeps the
 * folder open for the next Acquire.
 */
#include "sim/StateLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "Descriptors.h"

namespace sim {
namespace {

constexpr int kPollMs = 10;

// The first line of a small file of /proc, or "".
std::string FirstLine(const std::string& path) {
  const int fd = safefile::OpenAboveStandard(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return {};
  char buffer[256];
  const ssize_t got = ::read(fd, buffer, sizeof buffer - 1);
  ::close(fd);
  if (got <= 0) return {};
  // strcspn needs a terminated string, and a read adds no terminator; the buffer leaves one byte
  // for it.
  buffer[got] = '\0';
  buffer[std::strcspn(buffer, "\n")] = '\0';
  return buffer;
}

}  // namespace

StateLock::~StateLock() {
  Release();
  if (fd_ >= 0) ::close(fd_);
}

bool StateLock::Open(const std::string& statePath, std::string& error) {
  const size_t slash = statePath.rfind('/');
  // "bench.state" gives ".", "/bench.state" gives "/", and "/tmp/bench.state" gives "/tmp".
  path_ = slash == std::string::npos ? "." : slash == 0 ? "/" : statePath.substr(0, slash);
  fd_ = safefile::OpenAboveStandard(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) {
    error = "cannot open the state file's folder '" + path_ + "' to lock it: " + std::strerror(errno);
    return false;
  }
  return true;
}

// The process that holds a flock on the folder, as /proc/locks names it
// ("1: FLOCK  ADVISORY  WRITE 4242 08:01:131074 0 EOF", the device's numbers
// in hex); "another process" when it cannot be told.
std::string StateLock::Holder() const {
  struct stat folder {};
  if (::fstat(fd_, &folder) != 0) return "another process";
  char device[64];
  // Built in the form of the table's own field, so a plain string comparison finds the folder:
  // device 8:1 with inode 131074 gives "08:01:131074".
  std::snprintf(device, sizeof device, "%02x:%02x:%llu", major(folder.st_dev), minor(folder.st_dev),
                static_cast<unsigned long long>(folder.st_ino));
  const int fd = safefile::OpenAboveStandard("/proc/locks", O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return "another process";
  std::string locks;
  char buffer[4096];
  for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0 && locks.size() < (1u << 20);) {
    locks.append(buffer, static_cast<size_t>(got));
  }
  ::close(fd);
  const pid_t self = ::getpid();
  size_t begin = 0;
  while (begin < locks.size()) {
    size_t end = locks.find('\n', begin);
    if (end == std::string::npos) end = locks.size();
    const std::string line = locks.substr(begin, end - begin);
    begin = end + 1;
    char kind[16] = {};
    char where[64] = {};
    long pid = 0;
    // A waiter's line starts with "-> ": it holds nothing.
    if (line.find("->") != std::string::npos ||
        std::sscanf(line.c_str(), "%*d: %15s %*s %*s %ld %63s", kind, &pid, where) != 3) {
      continue;
    }
    if (std::strcmp(kind, "FLOCK") != 0 || device != std::string(where) || pid <= 0 || pid == self) continue;
    // The name is empty when the process has ended since or cannot be read; the number is then
    // given alone.
    const std::string name = FirstLine("/proc/" + std::to_string(pid) + "/comm");
    return "process " + std::to_string(pid) + (name.empty() ? std::string() : " (" + name + ")");
  }
  return "another process";
}

bool StateLock::Acquire(std::string& error) {
  // A lock already held is not taken again, and a single Release frees it however often Acquire
  // was called.
  if (held_) return true;
  if (fd_ < 0) {
    error = "the state file's folder '" + path_ + "' is not open";
    return false;
  }
  for (int waitedMs = 0;; waitedMs += kPollMs) {
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) break;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) {
      error = "cannot lock the state file's folder '" + path_ + "': " + std::strerror(errno);
      return false;
    }
    // Checked after a try, so even a wait of 0 tries once. A wait of 30 tries at 0, 10, 20 and 30
    // ms, then gives up.
    if (waitedMs >= waitMs_) {
      char waited[32];
      std::snprintf(waited, sizeof waited, "%.1f s", waitMs_ / 1000.0);
      error = "state locked by " + Holder() + ": its folder '" + path_ + "' stayed locked for " + waited;
      return false;
    }
    const timespec pause{0, kPollMs * 1000000L};
    ::nanosleep(&pause, nullptr);
  }
  held_ = true;
  return true;
}

void StateLock::Release() {
  if (!held_) return;
  ::flock(fd_, LOCK_UN);
  held_ = false;
}

}  // namespace sim
