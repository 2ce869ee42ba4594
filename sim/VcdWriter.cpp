#include "sim/VcdWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Descriptors.h"
#include "SafeFile.h"
#include "sim/Wiring.h"

namespace sim {
namespace {

// VCD identifier codes: printable characters from '!'.
char IdOf(Line line) { return static_cast<char>('!' + static_cast<int>(line)); }

std::string ValueChange(Line line, bool high) { return std::string(1, high ? '1' : '0') + IdOf(line) + "\n"; }

// The VCD timescale of a step, or "" for one a VCD cannot have.
std::string Timescale(int64_t stepNs) {
  switch (stepNs) {
    case 1:
      return "1ns";
    case 10:
      return "10ns";
    case 100:
      return "100ns";
    case 1000:
      return "1us";
    default:
      return "";
  }
}

}  // namespace

VcdWriter::~VcdWriter() {
  if (file_ != nullptr) {
    Flush();
    std::fclose(file_);
  }
}

bool VcdWriter::Open(const std::string& path, int64_t originNs, int64_t stepNs, bool sclHigh, bool sdaHigh,
                     std::string& error) {
  const std::string timescale = Timescale(stepNs);
  if (timescale.empty()) {
    error = "trace time step of " + std::to_string(stepNs) + " ns: not 1, 10, 100 or 1000";
    return false;
  }
  // Like the state file: no link is followed, a FIFO or a device is never
  // waited on or written to; only a regular file or a new one is a trace.
  int lstatError = 0;
  const std::string kind = safefile::OtherKind(path, lstatError);
  if (lstatError != 0) {
    error = "cannot create trace file '" + path + "': " + kind;
    return false;
  }
  if (!kind.empty()) {
    error = "trace file '" + path + "' is " + kind + ", not a regular file; left alone";
    return false;
  }
  const int fd = safefile::OpenAboveStandard(path.c_str(),
                                             O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0644);
  if (fd < 0) {
    error = "cannot create trace file '" + path + "': " + std::strerror(errno);
    return false;
  }
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    error = "trace file '" + path + "' is not a regular file; left alone";
    return false;
  }
  if (::ftruncate(fd, 0) != 0 || (file_ = ::fdopen(fd, "w")) == nullptr) {
    error = "cannot create trace file '" + path + "': " + std::strerror(errno);
    ::close(fd);
    return false;
  }
  originNs_ = originNs;
  stepNs_ = stepNs;
  lastStep_ = 0;
  ended_ = false;  // the levels at #0 count as the first change
  trailerOffset_ = -1;

  std::string header =
      "$version horalux simulated bench $end\n"
      "$timescale " +
      timescale +
      " $end\n"
      "$scope module bus $end\n";
  for (const WireRow& row : kAdapterWiring) {
    header += std::string("$var wire 1 ") + IdOf(row.line) + " " + row.name + " $end\n";
  }
  header += "$upscope $end\n$enddefinitions $end\n#0\n";
  for (const WireRow& row : kAdapterWiring) {
    header += ValueChange(row.line, row.line == Line::kScl ? sclHigh : sdaHigh);
  }
  Put(header);
  if (std::fflush(file_) != 0 || failed_) {
    error = "cannot write trace file '" + path + "'";
    return false;
  }
  return true;
}

void VcdWriter::Change(int64_t monotonicNs, Line line, bool high) {
  if (file_ == nullptr) {
    return;
  }
  const int64_t sinceNs = monotonicNs - originNs_;
  int64_t step = sinceNs >= 0 ? sinceNs / stepNs_ : 0;
  if (step <= lastStep_) {
    step = lastStep_ + 1;
  }
  lastStep_ = step;
  ended_ = false;
  if (trailerOffset_ >= 0) {
    // The new change is longer than the trailer it overwrites ("#t\n" with a
    // later t, plus the value line), so nothing of it is left.
    if (std::fseek(file_, trailerOffset_, SEEK_SET) != 0) {
      failed_ = true;
    }
    trailerOffset_ = -1;
  }
  Put("#" + std::to_string(step) + "\n" + ValueChange(line, high));
}

bool VcdWriter::Flush() {
  if (file_ == nullptr) {
    return true;
  }
  if (!ended_) {
    ++lastStep_;
    ended_ = true;
    trailerOffset_ = std::ftell(file_);
    Put("#" + std::to_string(lastStep_) + "\n");
  }
  if (std::fflush(file_) != 0) {
    failed_ = true;
  }
  return !failed_;
}

void VcdWriter::Put(const std::string& text) {
  if (std::fwrite(text.data(), 1, text.size(), file_) != text.size()) {
    failed_ = true;
  }
}

}  // namespace sim
