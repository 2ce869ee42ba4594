#include "Horalux.h"

#include <stdlib.h>

#include <cstdio>
#include <string>

#include "Backends.h"
#include "Commands.h"
#include "HoraluxHardware.h"

namespace horalux {
namespace {

const Command kCommands[] = {
    {"detect", "which sub-addresses 0-7 answer", kDetectHelp, RunDetect},
    {"dump", "registers 0-69 as a hex dump and decoded [--json]", kDumpHelp, RunDump},
    {"get", "read one register: get REG", kGetHelp, RunGet},
    {"set", "write one register: set REG VALUE [-y]", kSetHelp, RunSet},
    {"clock", "show, set (--set, --from-system), --compare or measure the --drift of the clock", kClockHelp, RunClock},
    {"ram", "the RAM as a 56-byte file: --save, --load [-y], --verify", kRamHelp, RunRam},
    {"selftest", "check the port, the bus lines and the device", kSelftestHelp, RunSelftest},
    {"ports", "list the parallel ports this machine has, with their bases for --port", kPortsHelp, RunPorts},
};

void PrintUsage(std::FILE* to) {
  std::fputs(
      "Usage: horalux COMMAND [arguments] [options]\n"
      "Command-line tools for the Horalux clock chip on a parallel-port I2C bus.\n"
      "\n"
      "Commands:\n",
      to);
  for (const Command& command : kCommands) std::fprintf(to, "  %-9s %s\n", command.name, command.synopsis);
  std::fprintf(to,
               "\n%s\n"
               "horalux COMMAND --help describes a command; horalux --version prints the version.\n",
               kCommonHelp);
}

// One of the common options at args[index]: taken into options and true;
// false when args[index] is none of them. exitCode is set on a bad value.
bool TakeCommonOption(const Arguments& args, size_t& index, CommonOptions& options, int& exitCode) {
  const std::string& arg = args[index];
  std::string value;
  unsigned long number = 0;
  exitCode = kExitOk;
  if (IsOption(arg, "--port")) {
    const bool given = TakeValue(args, index, "--port", value);
    if (!given || ParseHexNumber(value, HORALUX_PORT_BASE_FIRST, HORALUX_PORT_BASE_LAST, number) != NumberResult::kOk) {
      exitCode =
          Fail(kExitUsage, "--port must be a port base, hexadecimal %X-%X (378, 3BC, 278 or a card's, e.g. E010)",
               HORALUX_PORT_BASE_FIRST, HORALUX_PORT_BASE_LAST);
    }
    options.portBase = static_cast<uint32_t>(number);
  } else if (IsOption(arg, "--bus")) {
    if (!TakeValue(args, index, "--bus", value) ||
        (ParseNumber(value, 0, 99999, number) != NumberResult::kOk && value.rfind("/dev/", 0) != 0) ||
        value.rfind("0x", 0) == 0) {
      exitCode = Fail(kExitUsage, "--bus must be a Linux I2C bus: its number N (for /dev/i2c-N) or its device path");
    } else {
      options.i2cBus = value;
      setenv(discovery::kBackendVariable, discovery::BackendName(discovery::Backend::kI2cDev), 1);
      setenv("WIRELINK_I2C_BUS", value.c_str(), 1);
    }
  } else if (IsOption(arg, "--sub")) {
    if (!TakeValue(args, index, "--sub", value) || ParseNumber(value, 0, 7, number) != NumberResult::kOk) {
      exitCode = Fail(kExitUsage, "--sub must be a device sub-address (0-7)");
    }
    options.sub = static_cast<int>(number);
  } else if (IsOption(arg, "--retries")) {
    if (!TakeValue(args, index, "--retries", value) ||
        ParseNumber(value, 0, kMaxRetries, number) != NumberResult::kOk) {
      exitCode = Fail(kExitUsage, "--retries must be a number of retries (0-%d)", kMaxRetries);
    }
    options.retries = static_cast<int>(number);
  } else if (IsOption(arg, "--delay")) {
    if (!TakeValue(args, index, "--delay", value) ||
        ParseNumber(value, 0, kMaxReadDelayMs, number) != NumberResult::kOk) {
      exitCode = Fail(kExitUsage, "--delay must be milliseconds between read attempts (0-%d)", kMaxReadDelayMs);
    }
    options.readDelayMs = static_cast<int>(number);
  } else if (IsOption(arg, "--backend")) {
    if (!TakeValue(args, index, "--backend", value) || discovery::FindBackend(value) == nullptr) {
      exitCode = Fail(kExitUsage, "--backend must be %s", discovery::BackendNames(false).c_str());
    } else {
      setenv(discovery::kBackendVariable, value.c_str(), 1);
    }
  } else {
    return false;
  }
  return true;
}

}  // namespace

const char kCommonHelp[] =
    "Options of every command:\n"
    "  --port HEX       parallel port base, hexadecimal: 378 (default), 3BC, 278,\n"
    "                   or a PCI card's base such as E010 (see horalux ports)\n"
    "  --bus N          the chip on a Linux I2C bus /dev/i2c-N instead (or its path):\n"
    "                   sets WIRELINK_BACKEND=i2c-dev and WIRELINK_I2C_BUS\n"
    "  --sub N          device sub-address 0-7 (default 0): bus address 0xD0 + 2 x N\n"
    "  --retries N      read attempts after a failed one, 0-50 (default 15)\n"
    "  --delay MS       pause after a failed read attempt, 0-100 ms (default 20)\n"
    "  --backend NAME   ppdev, devport, sim or i2c-dev: sets WIRELINK_BACKEND\n"
    "Numbers: decimal, or hexadecimal after 0x (the port is always hexadecimal).\n"
    "Results go to stdout, errors to stderr. Exit codes: 0 success, 1 usage or\n"
    "bad input, 2 bus or device failure, 3 port or library could not be opened.\n";

int PrintCommandHelp(const char* help) {
  std::printf("%s\n%s", help, kCommonHelp);
  return kExitOk;
}

int UnknownArgument(const char* command, const std::string& arg) {
  return Fail(kExitUsage, "%s: unknown argument '%s' (see horalux %s --help)", command, arg.c_str(), command);
}

int Main(int argc, char** argv) {
  const Arguments args(argv + 1, argv + argc);
  CommonOptions options;
  const Command* command = nullptr;
  Arguments commandArgs;
  for (size_t i = 0; i < args.size();) {
    int exitCode = kExitOk;
    if (TakeCommonOption(args, i, options, exitCode)) {
      if (exitCode != kExitOk) return exitCode;
      continue;
    }
    const std::string& arg = args[i++];
    if (command != nullptr) {
      commandArgs.push_back(arg);
    } else if (arg == "--help" || arg == "-h") {
      PrintUsage(stdout);
      return kExitOk;
    } else if (arg == "--version") {
      std::printf("horalux %s\n", HORALUX_VERSION_TEXT);
      return kExitOk;
    } else if (!arg.empty() && arg[0] == '-') {
      return Fail(kExitUsage, "unknown option '%s' (see horalux --help)", arg.c_str());
    } else {
      for (const Command& candidate : kCommands) {
        if (arg == candidate.name) command = &candidate;
      }
      if (command == nullptr) return Fail(kExitUsage, "unknown command '%s' (see horalux --help)", arg.c_str());
    }
  }
  if (command == nullptr) {
    PrintUsage(stderr);
    return kExitUsage;
  }
  return command->run(options, commandArgs);
}

}  // namespace horalux
