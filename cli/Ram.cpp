// horalux ram: the 56 bytes of battery-backed RAM (registers 8-63) as a
// binary file of exactly 56 bytes: save, load (write, read back, verify) and
// verify. "-" is standard output for --save and standard input otherwise.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "BlockWrite.h"
#include "Bus.h"
#include "Commands.h"
#include "Descriptors.h"
#include "SafeFile.h"
#include "ShownText.h"
#include "uDevice.h"

namespace horalux {
namespace {

constexpr uint32_t kRamSize = HORALUX_RAM_SIZE;
using RamImage = uint8_t[kRamSize];

constexpr char kStandardStream[] = "-";

// The file as messages name it: "'board.bin'", or the standard stream.
std::string Shown(const std::string& path, const char* stream) {
  return path == kStandardStream ? std::string(stream) : "'" + chipops::ShownText(path) + "'";
}

// The file opened for reading, never on a standard descriptor; null with
// errno when it cannot be.
std::FILE* OpenForReading(const std::string& path) {
  const int fd = safefile::OpenAboveStandard(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  std::FILE* file = ::fdopen(fd, "rb");
  if (file == nullptr) {
    const int error = errno;
    ::close(fd);
    errno = error;
  }
  return file;
}

// The file (standard input for "-") must hold exactly kRamSize bytes.
int ReadRamFile(const std::string& path, RamImage& ram) {
  const bool fromStdin = path == kStandardStream;
  std::FILE* file = fromStdin ? stdin : OpenForReading(path);
  if (file == nullptr) return Fail(kExitUsage, "cannot read '%s': %s", path.c_str(), std::strerror(errno));
  uint8_t buffer[kRamSize + 1];
  const size_t size = std::fread(buffer, 1, sizeof buffer, file);
  const bool failed = std::ferror(file) != 0;
  const int readError = errno;
  const bool longer = size == sizeof buffer;
  if (!fromStdin) std::fclose(file);
  const std::string shown = Shown(path, "standard input");
  if (failed) return Fail(kExitUsage, "cannot read %s: %s", shown.c_str(), std::strerror(readError));
  if (size != kRamSize) {
    return Fail(kExitUsage, "%s holds %s%zu bytes; a RAM image is exactly %u bytes (registers %d-%d)", shown.c_str(),
                longer ? "more than " : "", longer ? kRamSize : size, kRamSize, udevice::RamFirst, udevice::RamLast);
  }
  std::memcpy(ram, buffer, kRamSize);
  return kExitOk;
}

// True when path is where stdout goes, so that the report must not follow
// the image into it.
bool IsStdout(const std::string& path) {
  if (path == kStandardStream) return true;
  struct stat file {};
  struct stat out {};
  return ::stat(path.c_str(), &file) == 0 && ::fstat(STDOUT_FILENO, &out) == 0 && file.st_dev == out.st_dev &&
         file.st_ino == out.st_ino;
}

// Whether the image goes through the stdout stream: for "-", and for a path
// that leads where stdout goes and is no regular file (/dev/stdout on a pipe
// or a terminal). Opened anew, such a path would reach what stands in for a
// closed stdout (/dev/null, Horalux.cpp), and a save that went nowhere would
// be reported as done.
bool ThroughStdout(const std::string& path) {
  struct stat out {};
  return path == kStandardStream || (IsStdout(path) && ::fstat(STDOUT_FILENO, &out) == 0 && !S_ISREG(out.st_mode));
}

// A regular file (or a new one) is replaced whole, keeping its permission
// bits; a device, FIFO or link is written into, through the stdout stream
// when it is where stdout goes.
int WriteRamFile(const std::string& path, const RamImage& ram) {
  if (ThroughStdout(path)) {
    // A failed write is said once, with every other failed write to
    // standard output, as the program ends (FinishOutput).
    const bool written = std::fwrite(ram, 1, kRamSize, stdout) == kRamSize;
    return FlushOutput() && written ? kExitOk : kExitUsage;
  }
  std::string error;
  if (!safefile::WriteFile(path, ram, kRamSize, safefile::Others::kWriteInto, error)) {
    return Fail(kExitUsage, "%s", error.c_str());
  }
  return kExitOk;
}

int ReadRam(Bus& bus, RamImage& ram) {
  const int32_t read = bus.ReadWithRetries(udevice::RamFirst, ram, kRamSize);
  return read == WIRELINK_SUCCESS ? kExitOk : bus.ReadFailed("reading the RAM", read);
}

int Save(Bus& bus, const std::string& path) {
  RamImage ram{};
  if (const int read = ReadRam(bus, ram); read != kExitOk) return read;
  const bool toStdout = IsStdout(path);
  if (const int written = WriteRamFile(path, ram); written != kExitOk) return written;
  std::fprintf(toStdout ? stderr : stdout, "Saved the RAM (registers %d-%d, %u bytes) to %s\n", udevice::RamFirst,
               udevice::RamLast, kRamSize, Shown(path, "standard output").c_str());
  return kExitOk;
}

int Load(Bus& bus, const std::string& path, const RamImage& image) {
  if (const int written = WriteAndVerify(bus, "the RAM", udevice::RamFirst, image, kRamSize); written != kExitOk) {
    return written;
  }
  std::printf("Loaded %s into the RAM (registers %d-%d, %u bytes), read back and verified\n",
              Shown(path, "standard input").c_str(), udevice::RamFirst, udevice::RamLast, kRamSize);
  return kExitOk;
}

int Verify(Bus& bus, const std::string& path, const RamImage& image) {
  RamImage ram{};
  if (const int read = ReadRam(bus, ram); read != kExitOk) return read;
  const std::string what = "the RAM differs from " + Shown(path, "standard input");
  if (const int compared = CompareRegisters(what.c_str(), udevice::RamFirst, image, ram, kRamSize, "file");
      compared != kExitOk) {
    return compared;
  }
  std::printf("The RAM (registers %d-%d, %u bytes) matches %s\n", udevice::RamFirst, udevice::RamLast, kRamSize,
              Shown(path, "standard input").c_str());
  return kExitOk;
}

}  // namespace

const char kRamHelp[] =
    "Usage: horalux ram --save FILE [options]\n"
    "       horalux ram --load FILE [-y] [options]\n"
    "       horalux ram --verify FILE [options]\n"
    "The @RAM_SIZE@ bytes of battery-backed RAM (registers @RAM@) as a binary file of\n"
    "exactly @RAM_SIZE@ bytes; a file of any other size is refused and nothing is written.\n"
    "  --save FILE    reads the RAM into FILE; a device or pipe such as\n"
    "                 /dev/stdout is written into, a regular file replaced\n"
    "  --load FILE    writes FILE into the RAM, reads it back and verifies it;\n"
    "                 says what it will write and asks first\n"
    "  -y, --yes      load without asking\n"
    "  --verify FILE  compares the RAM with FILE; exit 2 when they differ\n"
    "FILE - is standard output for --save and standard input for --load and\n"
    "--verify (--load - needs -y: the image takes the place of the answer).\n";

int RunRam(const CommonOptions& options, const Arguments& args) {
  enum class Action { kNone, kSave, kLoad, kVerify } action = Action::kNone;
  std::string path;
  bool assumeYes = false;
  int actions = 0;
  for (size_t i = 0; i < args.size();) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") return PrintCommandHelp(kRamHelp);
    if (arg == "-y" || arg == "--yes") {
      assumeYes = true;
      ++i;
      continue;
    }
    static const struct {
      const char* name;
      Action action;
    } kActions[] = {{"--save", Action::kSave}, {"--load", Action::kLoad}, {"--verify", Action::kVerify}};
    bool known = false;
    for (const auto& candidate : kActions) {
      if (!IsOption(arg, candidate.name)) continue;
      if (!TakeValue(args, i, candidate.name, path) || path.empty()) {
        return Fail(kExitUsage, "%s needs a file name", candidate.name);
      }
      action = candidate.action;
      ++actions;
      known = true;
      break;
    }
    if (!known) return UnknownArgument("ram", arg);
  }
  if (actions != 1) {
    return Fail(kExitUsage, "ram needs exactly one of --save, --load and --verify (see horalux ram --help)");
  }
  if (assumeYes && action != Action::kLoad) return Fail(kExitUsage, "-y goes with --load");
  if (action == Action::kLoad && path == kStandardStream && !assumeYes) {
    return Fail(kExitUsage, "--load - reads the image from standard input, so I cannot ask; give -y to load it");
  }

  RamImage image{};
  if (action != Action::kSave) {
    if (const int read = ReadRamFile(path, image); read != kExitOk) return read;
  }
  if (action == Action::kLoad) {
    char registers[32];
    std::snprintf(registers, sizeof registers, "registers 0x%02X-0x%02X", udevice::RamFirst, udevice::RamLast);
    const std::string statement = "I will write the " + std::to_string(kRamSize) + " bytes of '" + path +
                                  "' to the RAM (" + registers + ") of " + DeviceText(options) + ".";
    if (const int confirmed = ConfirmWrite(statement, assumeYes); confirmed != kExitOk) return confirmed;
  }

  Bus bus(options);
  if (const int opened = bus.Open(); opened != kExitOk) return opened;
  switch (action) {
    case Action::kSave:
      return Save(bus, path);
    case Action::kLoad:
      return Load(bus, path, image);
    case Action::kVerify:
    case Action::kNone:
      break;
  }
  return Verify(bus, path, image);
}

}  // namespace horalux
