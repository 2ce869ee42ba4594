// What a write does to each kind of thing a path can name.
#include "SafeFile.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

// fsync and rename as this program sees them: each call is logged, and a
// chosen fsync fails, while a test asks for it.
namespace syscalls {
// While this is false both wrappers below pass straight through, so the other tests run with the
// real calls.
bool logging = false;
// The fsync wrapper finds the nth call by counting entries in this log, so it has to be cleared
// before a case or the count carries over.
std::vector<std::string> log;
int failingFsync = 0;  // the nth fsync from 1 fails with EIO; 0: none

// Turns a descriptor into a word a test can compare. A temporary file's real name holds a pid and
// so differs from run to run, hence the fixed word "temporary"; a folder becomes "folder", another
// file its base name, and a descriptor that cannot be resolved "?".
std::string NameOf(int fd) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char target[4096];
  const ssize_t size = ::readlink(link, target, sizeof target - 1);
  if (size < 0) return "?";
  struct stat status {};
  // readlink does not terminate what it writes, so the length it returned has to be given.
  const std::string path(target, static_cast<size_t>(size));
  if (::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) return "folder";
  // The length test comes first because size() - 4 would wrap around for a shorter path.
  return path.size() > 4 && path.compare(path.size() - 4, 4, ".tmp") == 0 ? "temporary"
                                                                          : path.substr(path.rfind('/') + 1);
}
}  // namespace syscalls

// A definition in the program itself is found before the one in a dynamically linked libc, so the
// calls of the code under test land here. RTLD_NEXT then looks up the next definition in line, the
// real one; a direct call of fsync would only come back to this function.
extern "C" int fsync(int fd) {
  using Fsync = int (*)(int);
  static const auto real = reinterpret_cast<Fsync>(::dlsym(RTLD_NEXT, "fsync"));
  if (!syscalls::logging) return real(fd);
  syscalls::log.push_back("fsync " + syscalls::NameOf(fd));
  // The entry for this call is already in the log, so the first fsync counts as 1 and a
  // failingFsync of 0 never matches. Renames in the log are not counted: in the order fsync,
  // rename, fsync the folder's flush is number 2.
  if (static_cast<int>(std::count_if(syscalls::log.begin(), syscalls::log.end(), [](const std::string& entry) {
        return entry.rfind("fsync", 0) == 0;
      })) == syscalls::failingFsync) {
    // The chosen call fails without reaching the disk and sets errno as the real one would, since
    // the error text is made from it.
    errno = EIO;
    return -1;
  }
  return real(fd);
}

// Logged before the real call, so a rename shows in the log whether or not it succeeds. The
// noexcept agrees with the C library's own declaration.
extern "C" int rename(const char* from, const char* to) noexcept {
  using Rename = int (*)(const char*, const char*);
  static const auto real = reinterpret_cast<Rename>(::dlsym(RTLD_NEXT, "rename"));
  if (syscalls::logging) {
    const std::string target(to);
    syscalls::log.push_back("rename to " + target.substr(target.rfind('/') + 1));
  }
  return real(from, to);
}

namespace {

namespace fs = std::filesystem;
using safefile::Others;

// Gives each test a new folder of its own, so Names() can be compared with an exact list and a
// forgotten temporary file shows up as an extra name.
class SafeFileTest : public testing::Test {
 protected:
  SafeFileTest() {
    std::string pattern = testing::TempDir() + "horalux_safefile_XXXXXX";
    // mkdtemp writes the chosen letters over the XXXXXX in place, so the folder's name can be
    // taken from pattern only after the call. An ASSERT cannot be used in a constructor, because
    // it returns a value.
    EXPECT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  ~SafeFileTest() override {
    std::error_code ignored;
    // Emptying a folder needs write and search permission on it, so these are given back first.
    // The overloads with an error_code keep the destructor from throwing.
    fs::permissions(dir_, fs::perms::owner_all, ignored);
    fs::remove_all(dir_, ignored);
  }

  std::string File(const std::string& name) const { return (dir_ / name).string(); }

  // Sorted, because a folder is listed in no particular order. Names that begin with a dot are
  // included.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // A file that cannot be opened reads as empty. Links are followed, and on a FIFO the call waits
  // for a writer and returns once that writer has closed its end.
  static std::string Read(const std::string& path) {
    std::string text;
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
      char buffer[256];
      for (size_t size; (size = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, size);
      std::fclose(file);
    }
    return text;
  }

  // The umask takes bits away from the mode given to open, and a file already there keeps its old
  // mode, so the chmod afterwards sets it exactly. A failed ASSERT in here leaves this function
  // only, not the test that called it.
  static void Put(const std::string& path, const std::string& text, mode_t mode = 0644) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fd);
    ::chmod(path.c_str(), mode);
  }

  // lstat looks at a link itself, not at what it leads to; if it fails, the status stays all zero.
  static struct stat StatusOf(const std::string& path) {
    struct stat status {};
    ::lstat(path.c_str(), &status);
    return status;
  }

  // Holds the file type as well as the permission bits, so comparing with S_IFREG | mode also
  // proves that the path is a regular file. 0 means that nothing is there.
  static mode_t ModeOf(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 ? status.st_mode : 0;
  }

  bool Write(const std::string& name, Others others, std::string& error) {
    return safefile::WriteFile(File(name), "new", 3, others, error);
  }

  fs::path dir_;
};

TEST_F(SafeFileTest, RegularFilesAreReplacedWholeKeepingTheirMode) {
  const mode_t modes[] = {0600, 0640, 0604, 0755};
  for (const mode_t mode : modes) {
    SCOPED_TRACE(mode);
    Put(File("file"), "old content", mode);
    std::string error;
    ASSERT_TRUE(Write("file", Others::kRefuse, error)) << error;
    EXPECT_EQ(Read(File("file")), "new");
    EXPECT_EQ(ModeOf(File("file")), S_IFREG | mode);
    EXPECT_EQ(Names(), std::vector<std::string>{"file"}) << "no temporary file left";
  }
}

TEST_F(SafeFileTest, NewFilesGetTheUmasksMode) {
  // The umask belongs to the whole process, so it is put back before the results are checked. With
  // 027 a new file's 0666 becomes 0640.
  const mode_t old = ::umask(027);
  std::string error;
  // EXPECT and not ASSERT: a failure has to go on to the line that restores the umask.
  EXPECT_TRUE(Write("new", Others::kRefuse, error)) << error;
  ::umask(old);
  EXPECT_EQ(ModeOf(File("new")), S_IFREG | 0640);
  EXPECT_EQ(Read(File("new")), "new");
}

// A link planted where a fixed temporary name would be is never followed.
TEST_F(SafeFileTest, LinksBesideTheFileAreNotFollowed) {
  Put(File("victim"), "keep");
  for (const char* planted : {"file.tmp", "file.new", ".file.tmp"}) {
    // The target is relative and so resolves inside the test's folder: a write that followed one
    // of these links would change victim.
    ASSERT_EQ(::symlink("victim", File(planted).c_str()), 0);
  }
  std::string error;
  ASSERT_TRUE(Write("file", Others::kWriteInto, error)) << error;
  EXPECT_EQ(Read(File("victim")), "keep");
  EXPECT_EQ(Read(File("file")), "new");
}

// What is not a regular file is written into or refused, never replaced.
TEST_F(SafeFileTest, OtherThingsAreWrittenIntoOrRefusedNeverReplaced) {
  Put(File("target"), "old");
  ASSERT_EQ(::symlink("target", File("link-to-file").c_str()), 0);
  ASSERT_EQ(::symlink("/dev/null", File("link-to-device").c_str()), 0);
  ASSERT_EQ(::symlink("nowhere", File("link-to-nothing").c_str()), 0);
  ASSERT_EQ(::mkfifo(File("fifo").c_str(), 0600), 0);
  fs::create_directory(File("folder"));
  // One row serves both modes: the refused text is looked for under kRefuse, the notInto text
  // under kWriteInto.
  struct Case {
    const char* name;
    const char* refused;  // why kRefuse refuses it
    const char* notInto;  // why kWriteInto cannot write into it; null when it can
  };
  const Case cases[] = {
      {"link-to-file", "a symbolic link", nullptr},
      {"link-to-device", "a symbolic link", nullptr},
      {"link-to-nothing", "a symbolic link", "No such file"},
      {"fifo", "a FIFO", nullptr},
      {"folder", "a folder", "a folder"},
  };
  for (const Case& c : cases) {
    for (const Others others : {Others::kRefuse, Others::kWriteInto}) {
      SCOPED_TRACE(testing::Message() << c.name << (others == Others::kRefuse ? " refused" : " written into"));
      // Written anew each round, because the round that writes through link-to-file leaves "new"
      // in the target.
      Put(File("target"), "old");
      const mode_t before = ModeOf(File(c.name));
      std::string fromFifo;
      std::thread reader;
      // Opening a FIFO for writing needs a reader at the other end, so a second thread reads it
      // during the write. The refusing round starts none, as nothing is to be written there.
      if (std::string(c.name) == "fifo" && others == Others::kWriteInto) {
        reader = std::thread([&] { fromFifo = Read(File("fifo")); });
      }
      std::string error;
      const bool written = Write(c.name, others, error);
      // Until the join the other thread may still be filling fromFifo, so it must not be looked at
      // earlier.
      if (reader.joinable()) reader.join();
      const bool expected = others == Others::kWriteInto && c.notInto == nullptr;
      EXPECT_EQ(written, expected) << error;
      if (!expected) {
        EXPECT_NE(error.find(File(c.name)), std::string::npos) << error;
        EXPECT_NE(error.find(others == Others::kRefuse ? c.refused : c.notInto), std::string::npos) << error;
      }
      // The mode comes from lstat, so a link that had been replaced by a regular file would show
      // here even if its content looked right.
      EXPECT_EQ(ModeOf(File(c.name)), before) << "still what it was";
      // Only the write through link-to-file may reach the target; the other rounds have to leave
      // it at "old".
      EXPECT_EQ(Read(File("target")), expected && std::string(c.name) == "link-to-file" ? "new" : "old");
      if (std::string(c.name) == "fifo" && expected) {
        EXPECT_EQ(fromFifo, "new");
      }
      EXPECT_FALSE(fs::exists(File("nowhere"))) << "a dangling link's target is never created";
    }
  }
  EXPECT_EQ(Names(), (std::vector<std::string>{"fifo", "folder", "link-to-device", "link-to-file", "link-to-nothing",
                                               "target"}));
}

TEST_F(SafeFileTest, CanReplaceOnlyARegularFileOrNothingInAUsableFolder) {
  Put(File("file"), "old");
  ASSERT_EQ(::symlink("file", File("link").c_str()), 0);
  ASSERT_EQ(::mkfifo(File("fifo").c_str(), 0600), 0);
  struct Case {
    std::string path;
    bool can;
    const char* reason;
  };
  // An absent file can be replaced, since the write would simply create it. In the last path a
  // regular file stands where a folder is needed, which gives the system's own "Not a directory".
  const Case cases[] = {
      {File("file"), true, ""},
      {File("absent"), true, ""},
      {File("link"), false, "a symbolic link"},
      {File("fifo"), false, "a FIFO"},
      {File("no/such/folder"), false, "cannot create a file in"},
      {File("file/under-a-file"), false, "Not a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string error;
    EXPECT_EQ(safefile::CanReplace(c.path, error), c.can);
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
  EXPECT_EQ(Names(), (std::vector<std::string>{"fifo", "file", "link"})) << "no probe left behind";
  EXPECT_EQ(Read(File("file")), "old");
}

// The new bytes are on the disk before they take the path, and the rename
// is on the disk before the write counts as done; any flush that fails is a
// failed write.
TEST_F(SafeFileTest, FlushesTheFileBeforeTheRenameAndTheFolderAfterIt) {
  struct Case {
    int failingFsync;
    bool written;
    const char* content;  // what the path then holds
  };
  // If fsync 1 fails, the temporary file is not yet safe on disk, so no rename follows and the old
  // content stays. If fsync 2 fails, the rename has already happened: the path holds "new", yet
  // the write still reports failure.
  const Case cases[] = {{0, true, "new"}, {1, false, "old content"}, {2, false, "new"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failingFsync);
    Put(File("file"), "old content");
    syscalls::log.clear();
    syscalls::failingFsync = c.failingFsync;
    syscalls::logging = true;
    std::string error;
    const bool written = Write("file", Others::kRefuse, error);
    // Switched off before the checks. failingFsync may keep its last value, as it is looked at
    // only while logging is on.
    syscalls::logging = false;
    EXPECT_EQ(written, c.written) << error;
    EXPECT_EQ(Read(File("file")), c.content);
    EXPECT_EQ(Names(), std::vector<std::string>{"file"}) << "no temporary file left";
    if (c.failingFsync == 0) {
      // Exactly these three entries in this order, which also rules out further flushes or a
      // second rename.
      EXPECT_EQ(syscalls::log, (std::vector<std::string>{"fsync temporary", "rename to file", "fsync folder"}));
    } else {
      EXPECT_NE(error.find(File("file")), std::string::npos) << error;
      EXPECT_NE(error.find(std::strerror(EIO)), std::string::npos) << error;
    }
  }
}

// A writer killed before its rename leaves its temporary file, named with
// its pid. The next write of the same path removes those whose writer has
// ended, and never one of a writer still running, nor of another path.
TEST_F(SafeFileTest, LeftoversOfEndedWritersAreRemovedAndLiveOnesKept) {
  const pid_t ended = ::fork();
  if (ended == 0) ::_exit(0);
  // Waiting for the child also reaps it, so its pid no longer belongs to any process, not even a
  // zombie.
  ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
  // This child sleeps until it is killed below, so its pid belongs to a live process throughout
  // the write.
  const pid_t running = ::fork();
  if (running == 0) {
    ::pause();
    ::_exit(0);
  }
  const std::string dead = "file." + std::to_string(ended) + "-abcd1234.tmp";
  const std::string live = "file." + std::to_string(running) + "-abcd1234.tmp";
  // The test's parent is a live writer that this test did not start itself.
  const std::string parent = "file." + std::to_string(::getppid()) + "-wxyz5678.tmp";
  const std::string other = "other." + std::to_string(ended) + "-abcd1234.tmp";
  // Has the ending but no pid, so nothing tells whether its writer has ended, and it has to stay.
  const std::string unlike = "file.abcd1234.tmp";
  for (const std::string& name : {dead, live, parent, other, unlike}) Put(File(name), "partial");
  std::string error;
  // EXPECT and not ASSERT, so that the sleeping child is killed even when the write fails.
  EXPECT_TRUE(Write("file", Others::kRefuse, error)) << error;
  ::kill(running, SIGKILL);
  ::waitpid(running, nullptr, 0);
  std::vector<std::string> expected = {"file", live, parent, other, unlike};
  // The pids change from run to run and with them the order of the names, so the list is sorted
  // the way Names() sorts its own.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Names(), expected);
}

// A file size limit whose signal the caller ignores: the write fails with
// EFBIG, says so, and leaves the old file and no temporary file.
TEST_F(SafeFileTest, AFileTooLargeForTheLimitFailsAndLeavesNoTemporaryFile) {
  Put(File("file"), "old content");
  int channel[2];
  ASSERT_EQ(::pipe(channel), 0);
  // The limit and the ignored signal are set in a child, so they end with it and do not touch the
  // tests after this one.
  const pid_t child = ::fork();
  if (child == 0) {
    // By default SIGXFSZ would kill the child at the limit; when it is ignored, write returns
    // EFBIG instead.
    std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit drops, to 4 bytes, and the 64 bytes written below go past it. The old
    // content was put in place before the limit applied.
    const rlimit limit{4, RLIM_INFINITY};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(2);
    std::string error;
    const std::string longer(64, 'x');
    const bool written = safefile::WriteFile(File("file"), longer.data(), longer.size(), Others::kRefuse, error);
    // The limit is for files and not for pipes, so the error text gets through whole. The child
    // exits with 0 when the write failed as it should, 1 when it succeeded, 2 when no limit could
    // be set and 3 when the report could not be sent.
    const ssize_t sent = ::write(channel[1], error.data(), error.size());
    ::_exit(written ? 1 : sent >= 0 ? 0 : 3);
  }
  ::close(channel[1]);
  std::string error;
  char buffer[512];
  // read returns 0 only when no write end is left open, which is why the parent closes its own
  // copy first. The pipe is emptied before the wait, so the child cannot get stuck on a full one.
  for (ssize_t size; (size = ::read(channel[0], buffer, sizeof buffer)) > 0;) error.append(buffer, size);
  ::close(channel[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_NE(error.find(std::strerror(EFBIG)), std::string::npos) << error;
  EXPECT_EQ(Read(File("file")), "old content");
  EXPECT_EQ(Names(), std::vector<std::string>{"file"}) << "no temporary file left";
}

// Root saving a file of another user's leaves it theirs, with its mode
// (bits a change of owner would clear included).
TEST_F(SafeFileTest, ReplacedFilesKeepTheirOwnerAndGroup) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  struct Case {
    uid_t uid;
    gid_t gid;
    mode_t mode;
  };
  // The mixed rows change only the owner or only the group, so keeping one and losing the other
  // would be noticed. 06755 carries the set-user-ID and set-group-ID bits.
  const Case cases[] = {{65534, 65534, 0640}, {0, 65534, 0640}, {65534, 0, 0600}, {65534, 65534, 06755}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.uid << ":" << c.gid << " " << std::oct << c.mode);
    Put(File("board.bin"), "old");
    ASSERT_EQ(::chown(File("board.bin").c_str(), c.uid, c.gid), 0);
    // After the chown, because a change of owner can clear the bits of 06000 again.
    ASSERT_EQ(::chmod(File("board.bin").c_str(), c.mode), 0);
    std::string error;
    ASSERT_TRUE(Write("board.bin", Others::kWriteInto, error)) << error;
    const struct stat status = StatusOf(File("board.bin"));
    EXPECT_EQ(status.st_uid, c.uid);
    EXPECT_EQ(status.st_gid, c.gid);
    EXPECT_EQ(status.st_mode, S_IFREG | c.mode);
    EXPECT_EQ(Read(File("board.bin")), "new");
  }
}

// What an ordinary user may not write is refused, whatever the folder
// allows, and left as it was; so is a file whose owner it cannot keep.
TEST_F(SafeFileTest, FilesTheCallerMayNotWriteOrKeepAreRefused) {
  // Root may write a file whatever its mode says, so a test run as root hands the work to an
  // ordinary user id; otherwise the caller's own ids serve.
  const uid_t user = ::geteuid() == 0 ? 65534 : ::geteuid();
  const gid_t group = ::geteuid() == 0 ? 65534 : ::getegid();
  if (::geteuid() == 0) {
    // The folder goes to that user, so a refusal comes from the file itself and not from a folder
    // in which no temporary file could be made.
    ASSERT_EQ(::chown(dir_.c_str(), user, group), 0);
  }
  struct Case {
    const char* name;
    mode_t mode;
    bool rootOwned;  // the file belongs to root (only when the test runs as root)
    Others others;
    const char* reason;  // null: written
  };
  // shared.bin may be written by everyone but belongs to root: an ordinary user cannot give the
  // replacement to root, so the write is refused for its owner and not for its mode.
  const Case cases[] = {
      {"golden.bin", 0444, false, Others::kWriteInto, "it is read-only"},
      {"golden.bin", 0444, false, Others::kRefuse, "it is read-only"},
      {"settings.ini", 0400, false, Others::kRefuse, "it is read-only"},
      {"board.bin", 0644, false, Others::kWriteInto, nullptr},
      {"shared.bin", 0666, true, Others::kWriteInto, "cannot keep its owner and group"},
  };
  for (const Case& c : cases) {
    if (c.rootOwned && ::geteuid() != 0) continue;
    SCOPED_TRACE(c.name);
    // The unlink at the end of a round lets this create the file afresh; an ordinary user could
    // not open a leftover golden.bin with mode 0444 for writing.
    Put(File(c.name), "old", c.mode);
    if (!c.rootOwned) {
      ASSERT_EQ(::chown(File(c.name).c_str(), user, group), 0);
    }
    // The write and the check before it, as that user: a child that gives
    // up root, reporting through a pipe.
    int channel[2];
    ASSERT_EQ(::pipe(channel), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(channel[0]);
      // The group goes first: once the user id is given up, the process no longer has the right to
      // change its group.
      if (::geteuid() == 0 && (::setgid(group) != 0 || ::setuid(user) != 0)) ::_exit(3);
      std::string checkError;
      std::string error;
      const bool can = safefile::CanWrite(File(c.name), c.others, checkError);
      const bool written = safefile::WriteFile(File(c.name), "new", 3, c.others, error);
      // Two digits, the answer of CanWrite and then that of WriteFile, followed by both error
      // texts with a bar between. "00" therefore means that both refused.
      const std::string report = std::string(can ? "1" : "0") + (written ? "1" : "0") + checkError + "|" + error;
      const bool sent = ::write(channel[1], report.data(), report.size()) == static_cast<ssize_t>(report.size());
      ::_exit(sent ? 0 : 4);
    }
    ::close(channel[1]);
    std::string report;
    char buffer[512];
    for (ssize_t size; (size = ::read(channel[0], buffer, sizeof buffer)) > 0;) report.append(buffer, size);
    ::close(channel[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // Guards the two indexes and the substr below against a report that is too short.
    ASSERT_GE(report.size(), 2u);
    const bool expected = c.reason == nullptr;
    const std::string errors = report.substr(2);
    // For shared.bin only the write's own answer is compared, as its mode does allow writing and
    // the obstacle is the owner.
    if (std::string(c.name) != "shared.bin") {
      EXPECT_EQ(report[0] == '1', expected) << errors;
    }
    EXPECT_EQ(report[1] == '1', expected) << errors;
    EXPECT_EQ(Read(File(c.name)), expected ? "new" : "old");
    if (!expected) {
      EXPECT_NE(errors.find(File(c.name)), std::string::npos) << errors;
      EXPECT_NE(errors.find(c.reason), std::string::npos) << errors;
    }
    ::unlink(File(c.name).c_str());
    EXPECT_TRUE(Names().empty()) << "no temporary file left";
  }
}

// A FIFO no one reads is refused after a short grace: the caller is not
// held by it for good. (Should the open hang, the alarm ends the test.)
TEST_F(SafeFileTest, AFifoWithNoReaderIsRefusedInsteadOfHanging) {
  ASSERT_EQ(::mkfifo(File("fifo").c_str(), 0600), 0);
  ASSERT_EQ(::symlink("fifo", File("link-to-fifo").c_str()), 0);
  // The same has to hold when the FIFO is reached through a link, which kWriteInto follows.
  for (const char* name : {"fifo", "link-to-fifo"}) {
    SCOPED_TRACE(name);
    ::alarm(60);
    std::string error;
    // An ordinary open of a FIFO for writing waits until someone opens it for reading, and here
    // nobody does.
    EXPECT_FALSE(Write(name, Others::kWriteInto, error));
    ::alarm(0);
    EXPECT_NE(error.find("no one is reading it"), std::string::npos) << error;
  }
}

// Before a long run: what a write into the path would meet.
TEST_F(SafeFileTest, CanWriteIntoWhatCanBeWrittenInto) {
  Put(File("file"), "old");
  ASSERT_EQ(::symlink("file", File("link-to-file").c_str()), 0);
  ASSERT_EQ(::symlink("nowhere", File("link-to-nothing").c_str()), 0);
  ASSERT_EQ(::symlink(dir_.c_str(), File("link-to-folder").c_str()), 0);
  ASSERT_EQ(::mkfifo(File("fifo").c_str(), 0600), 0);
  fs::create_directory(File("folder"));
  struct Case {
    std::string path;
    const char* reason;  // null: can
  };
  // The FIFO passes although no one reads it: this check does not ask for a reader, while a write
  // into the same FIFO would be refused without one. A link is judged by where it leads, so one to
  // a file passes and one to a folder or to nothing does not.
  const Case cases[] = {
      {File("file"), nullptr},
      {File("absent"), nullptr},
      {File("link-to-file"), nullptr},
      {File("fifo"), nullptr},
      {"/dev/null", nullptr},
      {File("link-to-nothing"), "a symbolic link that leads nowhere"},
      {File("link-to-folder"), "a symbolic link to a folder"},
      {File("folder"), "a folder"},
      {File("no/such/folder"), "cannot create a file in"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string error;
    EXPECT_EQ(safefile::CanWrite(c.path, Others::kWriteInto, error), c.reason == nullptr) << error;
    if (c.reason != nullptr) {
      EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
  }
  // Asking must change nothing: the file keeps its content and the dangling link's target is not
  // created.
  EXPECT_EQ(Read(File("file")), "old");
  EXPECT_FALSE(fs::exists(File("nowhere")));
}

}  // namespace
