// wirelink-probe: opens the bus on a parallel port, reads registers 0-69 of
// one device and prints them as a hex dump. A quick check that the library,
// the port back-end and the device work.
//
//   wirelink-probe [--port HEX] [--sub 0..7] [--backend ppdev|devport|sim]
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "wirelink.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitUsage = 1;
constexpr int kExitBus = 2;
constexpr int kExitPort = 3;
// Sizes the buffer, the read and the dump together; the 0-69 in the usage text is a literal and
// has to be changed by hand.
constexpr uint32_t kRegisterCount = 70;

void PrintUsage(FILE* to) {
  std::fputs(
      "Usage: wirelink-probe [--port HEX] [--sub N] [--backend NAME]\n"
      "Reads registers 0-69 of the device and prints them as a hex dump.\n"
      "  --port HEX      parallel port base: 378, 278 or 3BC (default 378)\n"
      "  --sub N         device sub-address 0-7 (default 0)\n"
      "  --backend NAME  ppdev (default), devport or sim; sets WIRELINK_BACKEND\n"
      "Exit codes: 0 read, 1 bad arguments, 2 no answer from the device,\n"
      "            3 the port could not be opened.\n",
      to);
}

// Whole text must be a number of the given base within [low, high].
bool ParseNumber(const char* text, int base, unsigned long low, unsigned long high, unsigned long& value) {
  // Null arrives when the option was the last argument. strtoul accepts a sign and would wrap "-1"
  // to a huge unsigned number, so a leading sign is refused first.
  if (text == nullptr || *text == '\0' || *text == '-' || *text == '+') return false;
  char* end = nullptr;
  // strtoul sets errno on overflow but does not clear it on success, so an old error would
  // otherwise reject a good number.
  errno = 0;
  const unsigned long parsed = std::strtoul(text, &end, base);
  // Parsing stops at the first character that is not a digit of the base: "37G" in base 16 leaves
  // end at the G and is refused. The caller's default survives any failure, as value is written
  // only after this test.
  if (errno != 0 || *end != '\0' || parsed < low || parsed > high) return false;
  value = parsed;
  return true;
}

const char* DescribeOpenFailure(int32_t code) {
  switch (code) {
    case WIRELINK_NO_ACK:
      return "a port register could not be read";
    case WIRELINK_PORT_UNAVAILABLE:
      return "the port could not be opened (no port at that address, no access to its device, "
             "or an unknown WIRELINK_BACKEND); set WIRELINK_DEBUG=1 for details";
    case WIRELINK_BAD_ARGUMENT:
      return "bad port address";
    default:
      return "unexpected result";
  }
}

}  // namespace

int main(int argc, char** argv) {
  unsigned long port = 0x378;
  unsigned long sub = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    if (option == "--help" || option == "-h") {
      PrintUsage(stdout);
      return kExitOk;
    }
    if (option == "--port") {
      if (!ParseNumber(value, 16, 1, 0xFFFF, port)) {
        std::fprintf(stderr, "Error: --port needs a hexadecimal port address (1-FFFF), e.g. 378\n");
        return kExitUsage;
      }
      // Steps over the value just used; otherwise the next turn would take it for an unknown
      // option.
      ++i;
    } else if (option == "--sub") {
      if (!ParseNumber(value, 10, 0, 7, sub)) {
        std::fprintf(stderr, "Error: --sub needs a device sub-address (0-7)\n");
        return kExitUsage;
      }
      ++i;
    } else if (option == "--backend") {
      if (value == nullptr || *value == '\0') {
        std::fprintf(stderr, "Error: --backend needs a name (ppdev, devport or sim)\n");
        return kExitUsage;
      }
      // Has to come before Initialize, so that the choice is in the environment when the bus is
      // opened. The final 1 replaces a setting inherited from the shell.
      setenv("WIRELINK_BACKEND", value, 1);
      ++i;
    } else {
      std::fprintf(stderr, "Error: unknown option '%s'\n", option.c_str());
      PrintUsage(stderr);
      return kExitUsage;
    }
  }

  BusHandle handle = nullptr;
  const int32_t opened = Initialize(static_cast<uint32_t>(port), &handle);
  if (opened != WIRELINK_SUCCESS) {
    std::fprintf(stderr, "Error: cannot open the bus on port 0x%lX: %s (code %d)\n", port, DescribeOpenFailure(opened),
                 static_cast<int>(opened));
    // ParseNumber lets through any port from 1 to FFFF, so Initialize can still refuse the
    // address; that counts as a bad argument, not as a port failure.
    return opened == WIRELINK_BAD_ARGUMENT ? kExitUsage : kExitPort;
  }

  uint8_t registers[kRegisterCount] = {};
  const int32_t read = ReadBuffer(handle, static_cast<int32_t>(sub), 0, registers, kRegisterCount, nullptr, 0);
  // Closing before the result is checked releases the bus on both paths; the bytes are already in
  // the local array.
  UnInitialize(&handle);
  if (read != WIRELINK_SUCCESS) {
    // The sub-address sits above bit 0: sub 3 gives 0xD0 | 0x06 = 0xD6.
    std::fprintf(stderr, "Error: no device answers at 0x%02X on port 0x%lX (code %d)\n",
                 static_cast<unsigned>(0xD0 | (sub << 1)), port, static_cast<int>(read));
    return kExitBus;
  }

  std::printf("Device 0x%02X on port 0x%lX, registers 0-%u:\n", static_cast<unsigned>(0xD0 | (sub << 1)), port,
              kRegisterCount - 1);
  for (uint32_t row = 0; row < kRegisterCount; row += 16) {
    std::printf("%02X:", row);
    // The second limit cuts the last row short: the row at 64 (printed as 40) ends after six
    // values, at register 69.
    for (uint32_t column = row; column < row + 16 && column < kRegisterCount; ++column) {
      std::printf(" %02X", registers[column]);
    }
    std::printf("\n");
  }
  return kExitOk;
}
