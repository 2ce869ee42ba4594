#include "SafeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>

namespace safefile {
namespace {

// Closes a descriptor on every way out.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() { Close(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int get() const { return fd_; }
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return fd < 0 || ::close(fd) == 0;
  }

 private:
  int fd_;
};

std::string Failure(const std::string& path, const std::string& why) { return "cannot write '" + path + "': " + why; }

std::string Folder(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool WriteAll(int fd, const void* data, size_t size) {
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t written = ::write(fd, bytes, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

// A file that did not exist, created in the path's folder with O_EXCL (a
// link at that name fails the call instead of being followed). Mode 0666
// less the umask, as any new file; the caller may narrow or widen it.
int CreateBeside(const std::string& path, std::string& temporary) {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device device;
  std::minstd_rand random(device() ^ static_cast<unsigned>(::getpid()) ^
                          static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string suffix;
    for (int i = 0; i < 8; ++i) suffix += kLetters[random() % (sizeof kLetters - 1)];
    temporary = path + "." + suffix + ".tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

bool Replace(const std::string& path, const struct stat* old, const void* data, size_t size, std::string& error) {
  std::string temporary;
  Descriptor file(CreateBeside(path, temporary));
  if (file.get() < 0) {
    error = Failure(path, "cannot create a file in '" + Folder(path) + "': " + std::strerror(errno));
    return false;
  }
  bool ok = old == nullptr || ::fchmod(file.get(), old->st_mode & 07777) == 0;
  ok = ok && WriteAll(file.get(), data, size);
  ok = file.Close() && ok;
  ok = ok && ::rename(temporary.c_str(), path.c_str()) == 0;
  if (!ok) {
    const int reason = errno;
    ::unlink(temporary.c_str());
    error = Failure(path, std::strerror(reason));
  }
  return ok;
}

bool WriteInto(const std::string& path, const void* data, size_t size, std::string& error) {
  Descriptor file(::open(path.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC));
  bool ok = file.get() >= 0 && WriteAll(file.get(), data, size);
  ok = file.Close() && ok;
  if (!ok) error = Failure(path, std::strerror(errno));
  return ok;
}

}  // namespace

std::string OtherKind(const std::string& path, int& errnoValue) {
  errnoValue = 0;
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) {
    if (errno != ENOENT) errnoValue = errno;
    return errnoValue == 0 ? std::string() : std::string(std::strerror(errnoValue));
  }
  switch (status.st_mode & S_IFMT) {
    case S_IFREG:
      return std::string();
    case S_IFLNK:
      return "a symbolic link";
    case S_IFDIR:
      return "a folder";
    case S_IFIFO:
      return "a FIFO";
    case S_IFSOCK:
      return "a socket";
    case S_IFCHR:
    case S_IFBLK:
      return "a device";
    default:
      return "not a regular file";
  }
}

bool WriteFile(const std::string& path, const void* data, size_t size, Others others, std::string& error) {
  if (path.empty()) {
    error = "cannot write a file without a name";
    return false;
  }
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) {
    if (errno != ENOENT) {
      error = Failure(path, std::strerror(errno));
      return false;
    }
    return Replace(path, nullptr, data, size, error);
  }
  if (S_ISREG(status.st_mode)) return Replace(path, &status, data, size, error);
  int ignored = 0;
  const std::string kind = OtherKind(path, ignored);
  if (others == Others::kRefuse || S_ISDIR(status.st_mode) || S_ISSOCK(status.st_mode)) {
    error = Failure(path, "it is " + kind + ", not a regular file");
    return false;
  }
  return WriteInto(path, data, size, error);
}

bool CanReplace(const std::string& path, std::string& error) {
  int lstatError = 0;
  const std::string kind = OtherKind(path, lstatError);
  if (lstatError != 0) {
    error = Failure(path, kind);
    return false;
  }
  if (!kind.empty()) {
    error = Failure(path, "it is " + kind + ", not a regular file");
    return false;
  }
  std::string temporary;
  Descriptor probe(CreateBeside(path, temporary));
  if (probe.get() < 0) {
    error = Failure(path, "cannot create a file in '" + Folder(path) + "': " + std::strerror(errno));
    return false;
  }
  probe.Close();
  ::unlink(temporary.c_str());
  return true;
}

}  // namespace safefile
