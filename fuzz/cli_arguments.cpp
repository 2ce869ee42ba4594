// The command-line tool's arguments, number parsing and RAM file loader. The
// input is the arguments, one a line, up to an empty line; what follows is
// the content of a file that an argument "@" names (ram --load @, ...).
// Every command runs up to opening the bus, which fails at once: this program
// puts its own opening functions, which open no port, in place of the library's.
//
// Checked: no crash, an exit code the tool documents, and a number accepted
// only within its range.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Horalux.h"
#include "Options.h"
#include "wirelink.h"

// The library's connection functions, replaced: no port ever opens, so
// no command gets as far as the bus (nor spends time calibrating for it).
extern "C" int32_t WIRELINK_CALL Initialize(uint32_t, BusHandle* handleOut) {
  if (handleOut != nullptr) *handleOut = nullptr;
  return WIRELINK_PORT_UNAVAILABLE;
}
extern "C" int32_t WIRELINK_CALL WirelinkOpen(const WirelinkOptions*, BusHandle* handleOut, WirelinkFailure*) {
  if (handleOut != nullptr) *handleOut = nullptr;
  return WIRELINK_PORT_UNAVAILABLE;
}
extern "C" void WIRELINK_CALL UnInitialize(BusHandle* handleInOut) {
  if (handleInOut != nullptr) *handleInOut = nullptr;
}

namespace {

constexpr size_t kMaxArguments = 12;

// The file an argument "@" names: in memory where the system offers it,
// removed when the run ends.
struct ScratchFile {
  std::string path;
  ScratchFile() {
    path = std::string(::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/horalux-fuzz-" +
           std::to_string(::getpid()) + ".bin";
  }
  ~ScratchFile() { std::remove(path.c_str()); }
};

const std::string& FilePath() {
  static const ScratchFile file;
  return file.path;
}

void CheckNumbers(const std::string& text) {
  unsigned long value = 0;
  if (horalux::ParseNumber(text, 3, 69, value) == horalux::NumberResult::kOk && (value < 3 || value > 69)) {
    std::abort();
  }
  if (horalux::ParseHexNumber(text, 0x10, 0x3FF, value) == horalux::NumberResult::kOk &&
      (value < 0x10 || value > 0x3FF)) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // A confirmation question must find no terminal to ask on.
  const int devNull = ::open("/dev/null", O_RDONLY);
  if (devNull >= 0) ::dup2(devNull, STDIN_FILENO);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> arguments{"horalux"};
  size_t begin = 0;
  while (begin < input.size() && arguments.size() <= kMaxArguments) {
    const size_t end = input.find('\n', begin);
    if (end == std::string::npos || end == begin) break;  // an empty line ends the arguments
    std::string argument = input.substr(begin, end - begin);
    begin = end + 1;
    CheckNumbers(argument);
    if (argument.find('\0') != std::string::npos) continue;
    arguments.push_back(argument == "@" ? FilePath() : argument);
  }
  if (begin < input.size() && input[begin] == '\n') ++begin;
  if (std::FILE* file = std::fopen(FilePath().c_str(), "wb")) {
    std::fwrite(input.data() + begin, 1, input.size() - begin, file);
    std::fclose(file);
  }

  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const int code = horalux::Main(static_cast<int>(arguments.size()), argv.data());
  if (code < horalux::kExitOk || code > horalux::kExitPort) std::abort();
  return 0;
}
