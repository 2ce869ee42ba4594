// What a write does to each kind of thing a path can name.
#include "SafeFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using safefile::Others;

class SafeFileTest : public testing::Test {
 protected:
  SafeFileTest() {
    std::string pattern = testing::TempDir() + "horalux_safefile_XXXXXX";
    EXPECT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  ~SafeFileTest() override {
    std::error_code ignored;
    fs::permissions(dir_, fs::perms::owner_all, ignored);
    fs::remove_all(dir_, ignored);
  }

  std::string File(const std::string& name) const { return (dir_ / name).string(); }

  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  static std::string Read(const std::string& path) {
    std::string text;
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
      char buffer[256];
      for (size_t size; (size = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, size);
      std::fclose(file);
    }
    return text;
  }

  static void Put(const std::string& path, const std::string& text, mode_t mode = 0644) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fd);
    ::chmod(path.c_str(), mode);
  }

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
  const mode_t old = ::umask(027);
  std::string error;
  EXPECT_TRUE(Write("new", Others::kRefuse, error)) << error;
  ::umask(old);
  EXPECT_EQ(ModeOf(File("new")), S_IFREG | 0640);
  EXPECT_EQ(Read(File("new")), "new");
}

// A link planted where a fixed temporary name would be is never followed.
TEST_F(SafeFileTest, LinksBesideTheFileAreNotFollowed) {
  Put(File("victim"), "keep");
  for (const char* planted : {"file.tmp", "file.new", ".file.tmp"}) {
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
      Put(File("target"), "old");
      const mode_t before = ModeOf(File(c.name));
      std::string fromFifo;
      std::thread reader;
      if (std::string(c.name) == "fifo" && others == Others::kWriteInto) {
        reader = std::thread([&] { fromFifo = Read(File("fifo")); });
      }
      std::string error;
      const bool written = Write(c.name, others, error);
      if (reader.joinable()) reader.join();
      const bool expected = others == Others::kWriteInto && c.notInto == nullptr;
      EXPECT_EQ(written, expected) << error;
      if (!expected) {
        EXPECT_NE(error.find(File(c.name)), std::string::npos) << error;
        EXPECT_NE(error.find(others == Others::kRefuse ? c.refused : c.notInto), std::string::npos) << error;
      }
      EXPECT_EQ(ModeOf(File(c.name)), before) << "still what it was";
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

}  // namespace
