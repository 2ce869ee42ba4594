#include "SafeFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "Descriptors.h"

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
  void Reset(int fd) {
    Close();
    fd_ = fd;
  }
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

std::string BaseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

constexpr char kTemporaryEnd[] = ".tmp";
constexpr size_t kRandomLetters = 8;

// The writer's pid in the name of a temporary file ("state.4242-k3x9q0ab.tmp"
// beside "state") of the path's file name; 0 for any other name.
long WriterOf(const std::string& name, const std::string& base) {
  const size_t end = sizeof kTemporaryEnd - 1;
  if (name.size() <= base.size() + 1 + kRandomLetters + 1 + end || name.compare(0, base.size(), base) != 0 ||
      name[base.size()] != '.' || name.compare(name.size() - end, end, kTemporaryEnd) != 0) {
    return 0;
  }
  const std::string middle = name.substr(base.size() + 1, name.size() - end - base.size() - 1);
  const size_t dash = middle.size() - kRandomLetters - 1;
  if (middle[dash] != '-' || dash == 0 || dash > 10 || middle.find_first_not_of("0123456789") != dash) return 0;
  return std::stol(middle.substr(0, dash));
}

// A writer killed between creating its temporary file and renaming it leaves
// the file behind. Each write removes those of its path whose writer has
// ended; a file whose writer still runs (or any process has its pid now) is
// left, as that writer may be about to rename it.
void RemoveLeftovers(const std::string& path) {
  const int fd = OpenAboveStandard(Folder(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  DIR* folder = ::fdopendir(fd);
  if (folder == nullptr) {
    ::close(fd);
    return;
  }
  const std::string base = BaseName(path);
  std::vector<std::string> ended;
  while (const dirent* entry = ::readdir(folder)) {
    const long pid = WriterOf(entry->d_name, base);
    if (pid > 0 && pid != ::getpid() && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
      ended.push_back(entry->d_name);
    }
  }
  for (const std::string& name : ended) ::unlinkat(::dirfd(folder), name.c_str(), 0);
  ::closedir(folder);
}

// A file that did not exist, created in the path's folder with O_EXCL (a
// link at that name fails the call instead of being followed), named with
// the writer's pid so that a leftover of it can be told from a live one.
// Mode 0666 less the umask, as any new file; the caller may narrow or widen
// it.
int CreateBeside(const std::string& path, std::string& temporary) {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device device;
  std::minstd_rand random(device() ^ static_cast<unsigned>(::getpid()) ^
                          static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string suffix = std::to_string(static_cast<long>(::getpid())) + "-";
    for (size_t i = 0; i < kRandomLetters; ++i) suffix += kLetters[random() % (sizeof kLetters - 1)];
    temporary = path + "." + suffix + kTemporaryEnd;
    const int fd = OpenAboveStandard(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// Makes the folder's entry for a renamed file durable. A file system that
// cannot flush a folder says EINVAL; there is nothing more to do then.
bool FlushFolder(const std::string& path) {
  Descriptor folder(OpenAboveStandard(Folder(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() < 0) return false;
  if (::fsync(folder.get()) != 0 && errno != EINVAL) return false;
  return folder.Close();
}

// The new file takes the old one's owner and group (only root, or the owner
// keeping its own group, may do so) and then its permission bits, which a
// change of owner may clear. When they cannot be kept the file is not
// replaced: its owner would lose it to the caller.
bool KeepOwnerAndMode(int fd, const struct stat& old, std::string& why) {
  struct stat now {};
  if (::fstat(fd, &now) != 0) return false;
  if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) && ::fchown(fd, old.st_uid, old.st_gid) != 0) {
    why = std::string("cannot keep its owner and group (") + std::to_string(old.st_uid) + ":" +
          std::to_string(old.st_gid) + "): " + std::strerror(errno);
    return false;
  }
  return ::fchmod(fd, old.st_mode & 07777) == 0;
}

bool Replace(const std::string& path, const struct stat* old, const void* data, size_t size, std::string& error) {
  RemoveLeftovers(path);
  std::string temporary;
  Descriptor file(CreateBeside(path, temporary));
  if (file.get() < 0) {
    error = Failure(path, "cannot create a file in '" + Folder(path) + "': " + std::strerror(errno));
    return false;
  }
  std::string why;
  bool ok = old == nullptr || KeepOwnerAndMode(file.get(), *old, why);
  ok = ok && WriteAll(file.get(), data, size);
  // On the disk before it takes the path: a crash then leaves the old file
  // or the whole new one, never an empty one.
  ok = ok && ::fsync(file.get()) == 0;
  ok = file.Close() && ok;
  ok = ok && ::rename(temporary.c_str(), path.c_str()) == 0;
  if (!ok) {
    const int reason = errno;
    ::unlink(temporary.c_str());
    error = Failure(path, why.empty() ? std::strerror(reason) : why);
    return false;
  }
  if (!FlushFolder(path)) {
    error = Failure(path, std::string("cannot flush its folder: ") + std::strerror(errno));
    return false;
  }
  return true;
}

// A FIFO whose reader is started together with the writer (`cat fifo &
// horalux ...`) gets this long to open its end; with none by then the write
// is refused instead of hanging the caller for good.
constexpr int kReaderWaitMs = 5000;
constexpr int kReaderPollMs = 10;

// Opened without waiting, so that a FIFO with no reader cannot hold the
// caller, then written in the normal blocking way.
bool WriteInto(const std::string& path, const void* data, size_t size, std::string& error) {
  Descriptor file(-1);
  for (int waitedMs = 0;; waitedMs += kReaderPollMs) {
    file.Reset(OpenAboveStandard(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.get() >= 0 || errno != ENXIO || waitedMs >= kReaderWaitMs) break;
    const timespec pause{0, kReaderPollMs * 1000000L};
    ::nanosleep(&pause, nullptr);
  }
  if (file.get() < 0) {
    const int reason = errno;
    error = Failure(path, reason == ENXIO ? std::string("no one is reading it") : std::strerror(reason));
    return false;
  }
  struct stat status {};
  const int flags = ::fcntl(file.get(), F_GETFL);
  bool ok = flags >= 0 && ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK) == 0;
  ok = ok && ::fstat(file.get(), &status) == 0;
  // A regular file behind a link is emptied only once it is known to be one.
  ok = ok && (!S_ISREG(status.st_mode) || ::ftruncate(file.get(), 0) == 0);
  ok = ok && WriteAll(file.get(), data, size);
  ok = ok && (!S_ISREG(status.st_mode) || ::fsync(file.get()) == 0);
  ok = file.Close() && ok;
  if (!ok) error = Failure(path, std::strerror(errno));
  return ok;
}

// A file the caller may not write is refused, as a shell's redirection
// refuses it, though the folder would let a new file take its place.
bool Writable(const std::string& path, std::string& error) {
  if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0) return true;
  error = Failure(path, errno == EACCES ? std::string("it is read-only") : std::strerror(errno));
  return false;
}

}  // namespace

std::string OtherKind(const std::string& path, int& errnoValue) {
  errnoValue = 0;
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) {
    if (errno != ENOENT) errnoValue = errno;
    return errnoValue == 0 ? std::string() : std::string(std::strerror(errnoValue));
  }
  if ((status.st_mode & S_IFMT) == S_IFREG) return std::string();
  return KindOf(status.st_mode & S_IFMT);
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
  if (S_ISREG(status.st_mode)) return Writable(path, error) && Replace(path, &status, data, size, error);
  int ignored = 0;
  const std::string kind = OtherKind(path, ignored);
  if (others == Others::kRefuse || S_ISDIR(status.st_mode) || S_ISSOCK(status.st_mode)) {
    error = Failure(path, "it is " + kind + ", not a regular file");
    return false;
  }
  return WriteInto(path, data, size, error);
}

bool CanWrite(const std::string& path, Others others, std::string& error) {
  int lstatError = 0;
  const std::string kind = OtherKind(path, lstatError);
  if (lstatError != 0) {
    error = Failure(path, kind);
    return false;
  }
  if (!kind.empty()) {
    struct stat own {};
    const bool link = ::lstat(path.c_str(), &own) == 0 && S_ISLNK(own.st_mode);
    if (others == Others::kRefuse || (!link && (S_ISDIR(own.st_mode) || S_ISSOCK(own.st_mode)))) {
      error = Failure(path, "it is " + kind + ", not a regular file");
      return false;
    }
    struct stat target {};
    if (::stat(path.c_str(), &target) != 0) {
      error = Failure(path, errno == ENOENT ? "it is " + kind + " that leads nowhere" : std::strerror(errno));
      return false;
    }
    if (S_ISDIR(target.st_mode) || S_ISSOCK(target.st_mode)) {
      error = Failure(path, "it is " + kind + (S_ISDIR(target.st_mode) ? " to a folder" : " to a socket"));
      return false;
    }
    return Writable(path, error);
  }
  if (::access(path.c_str(), F_OK) == 0 && !Writable(path, error)) return false;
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

bool CanReplace(const std::string& path, std::string& error) { return CanWrite(path, Others::kRefuse, error); }

std::string KindOf(mode_t type) {
  switch (type) {
    case S_IFREG:
      return "a regular file";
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
      return "a special file";
  }
}

}  // namespace safefile
