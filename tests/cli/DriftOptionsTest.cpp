// The duration of horalux clock --drift, and the safe writing of its CSV.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "Drift.h"
#include "SafeFile.h"

namespace {

TEST(DriftDuration, Table) {
  const struct {
    const char* text;
    int64_t seconds;  // -1: refused
  } cases[] = {
      {"30s", 30},  {"10m", 600}, {"1h", 3600}, {"90", 90},        {"5", 5},     {"7d", 604800},
      {"4s", -1},   {"8d", -1},   {"", -1},     {"m", -1},         {"10 m", -1}, {"-5m", -1},
      {"1.5h", -1}, {"10M", -1},  {"1hh", -1},  {"99999999h", -1},
  };
  for (const auto& c : cases) {
    int64_t seconds = -1;
    const bool parsed = horalux::ParseDuration(c.text, seconds);
    EXPECT_EQ(parsed, c.seconds >= 0) << c.text;
    if (parsed) {
      EXPECT_EQ(seconds, c.seconds) << c.text;
    }
  }
}

std::string ReadWhole(const std::filesystem::path& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

TEST(SafeFile, ReplacesRegularFilesAndRefusesLinks) {
  std::string pattern = testing::TempDir() + "safefile_XXXXXX";
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const std::filesystem::path dir = pattern;
  const std::string target = (dir / "out.csv").string();
  std::string error;

  ASSERT_TRUE(horalux::WriteFileSafely(target, "first\n", error)) << error;
  ASSERT_TRUE(horalux::WriteFileSafely(target, "second\n", error)) << error;
  EXPECT_EQ(ReadWhole(target), "second\n");
  struct stat info {};
  ASSERT_EQ(stat(target.c_str(), &info), 0);
  EXPECT_NE(info.st_mode & 0044, 0u) << "readable as any new file, not 0600";

  // A link is refused and the file it points to is untouched.
  const std::string link = (dir / "link.csv").string();
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  EXPECT_FALSE(horalux::WriteFileSafely(link, "third\n", error));
  EXPECT_EQ(ReadWhole(target), "second\n");

  // A FIFO or device is written as it is, never replaced.
  EXPECT_TRUE(horalux::WriteFileSafely("/dev/null", "gone\n", error)) << error;

  // No temporary file is left behind.
  int entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    (void)entry;
    ++entries;
  }
  EXPECT_EQ(entries, 2);
  EXPECT_FALSE(horalux::WriteFileSafely((dir / "missing" / "x.csv").string(), "x", error));
  std::filesystem::remove_all(dir);
}

}  // namespace
