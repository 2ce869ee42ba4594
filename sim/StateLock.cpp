#include "sim/StateLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace sim {

StateLock::~StateLock() {
  Release();
  if (fd_ >= 0) ::close(fd_);
}

bool StateLock::Open(const std::string& statePath, std::string& error) {
  const size_t slash = statePath.rfind('/');
  path_ = slash == std::string::npos ? "." : slash == 0 ? "/" : statePath.substr(0, slash);
  fd_ = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) {
    error = "cannot open the state file's folder '" + path_ + "' to lock it: " + std::strerror(errno);
    return false;
  }
  return true;
}

bool StateLock::Acquire(std::string& error) {
  if (held_) return true;
  if (fd_ < 0) {
    error = "the state file's folder '" + path_ + "' is not open";
    return false;
  }
  while (::flock(fd_, LOCK_EX) != 0) {
    if (errno != EINTR) {
      error = "cannot lock the state file's folder '" + path_ + "': " + std::strerror(errno);
      return false;
    }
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
