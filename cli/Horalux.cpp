/*
 * Turns the command line into one call of a command function and its result into the exit code.
 * Main first puts the standard descriptors in order, Run then sorts the arguments into common
 * options and the command's own, and the command's entry in the table supplies the function to
 * call. The options are checked against each other before that call. Every exit code from Run
 * passes through FinishOutput, which can still turn a success into a failure when stdout could not
 * be written. The help texts carry @TOKENS@ that WithRanges replaces with the hardware's limits at
 * print time.
 */
#include "Horalux.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "Backends.h"
#include "BusScan.h"
#include "Commands.h"
#include "Descriptors.h"
#include "HoraluxHardware.h"
#include "I2cBuses.h"
#include "I2cMessages.h"

namespace horalux {
namespace {

// The legacy bases, the default first, as the help and the messages name them.
constexpr unsigned kBases[] = HORALUX_PORT_BASES;
// The --port message and the common help print kBases[0] to kBases[2] by index; a fourth base
// would be left out of both without this check.
static_assert(sizeof kBases / sizeof kBases[0] == 3, "the texts name three legacy bases");

// Usage lists the commands in this order, and Run looks them up here by exact name. The synopses
// and help texts may hold @TOKENS@, so they go through WithRanges before they are printed.
const Command kCommands[] = {
    {"detect", "which sub-addresses @SUBS@ answer", kDetectHelp, RunDetect},
    {"dump", "registers @REGISTERS@ as a hex dump and decoded [--json]", kDumpHelp, RunDump},
    {"get", "read one register: get REG", kGetHelp, RunGet},
    {"set", "write one register: set REG VALUE [-y]", kSetHelp, RunSet},
    {"read", "raw read, one transaction, no retries: read REG COUNT", kReadHelp, RunRead},
    {"write", "raw write, read back: write REG BYTE... [-y]", kWriteHelp, RunWrite},
    {"clock", "show, set (--set, --from-system), --compare or measure the --drift of the clock", kClockHelp, RunClock},
    {"ram", "the RAM as a @RAM_SIZE@-byte file: --save, --load [-y], --verify", kRamHelp, RunRam},
    {"selftest", "check the port, the bus lines and the device", kSelftestHelp, RunSelftest},
    {"ports", "list the parallel ports this machine has, with their bases for --port", kPortsHelp, RunPorts},
    {"buses", "list the I2C buses this machine has, with their numbers for --bus", kBusesHelp, RunBuses},
    {"scan", "which addresses of the bus answer, any device: scan [-y]", kScanHelp, RunScan},
    {"transfer", "raw I2C messages to any device in one transfer: transfer MESSAGE... [-y]", kTransferHelp,
     RunTransfer},
};

// The stream is the caller's choice: stdout when help was asked for, stderr when the command is
// missing, which keeps the text out of a script's results.
void PrintUsage(std::FILE* to) {
  std::fputs(
      "Usage: horalux COMMAND [arguments] [options]\n"
      "Command-line tools for the Horalux clock chip on a parallel-port I2C bus.\n"
      "\n"
      "Commands:\n",
      to);
  for (const Command& command : kCommands) {
    // The name column is nine wide; a longer name would push its synopsis out of line.
    std::fprintf(to, "  %-9s %s\n", command.name, WithRanges(command.synopsis).c_str());
  }
  std::fputc('\n', to);
  PrintCommonHelp(to);
  std::fputs("\nhoralux COMMAND --help (or -h) describes a command; horalux --version prints the version.\n", to);
}

// One of the common options at args[index]: taken into options and true;
// false when args[index] is none of them. exitCode is set on a bad value.
bool TakeCommonOption(const Arguments& args, size_t& index, CommonOptions& options, int& exitCode) {
  // Bound before index moves, since TakeValue steps over one or two arguments.
  const std::string& arg = args[index];
  std::string value;
  unsigned long number = 0;
  // Success is set first, so that true with kExitOk means the option was taken and true with
  // another code means it was recognised but its value was bad.
  exitCode = kExitOk;
  if (IsOption(arg, "--port")) {
    const bool given = TakeValue(args, index, "--port", value);
    // The value is parsed only if there is one. After a bad value number is still 0 and is stored
    // below all the same, but Run returns on exitCode before the options are used.
    if (!given || ParseHexNumber(value, HORALUX_PORT_BASE_FIRST, HORALUX_PORT_BASE_LAST, number) != NumberResult::kOk) {
      exitCode = Fail(kExitUsage, "--port must be a port base, hexadecimal %X-%X (%X, %X, %X or a card's, e.g. E010)",
                      HORALUX_PORT_BASE_FIRST, HORALUX_PORT_BASE_LAST, kBases[0], kBases[1], kBases[2]);
    }
    options.portBase = static_cast<uint32_t>(number);
    // Tells a base the user gave from the default one, even when both are the same number; the
    // check for contradicting options needs the difference.
    options.portChosen = true;
  } else if (IsOption(arg, "--bus")) {
    // An empty path marks a text that names no bus. The option keeps the text as typed, not the
    // path made from it.
    if (!TakeValue(args, index, "--bus", value) || discovery::I2cBusPath(value).empty()) {
      exitCode = Fail(kExitUsage, "--bus must be %s", discovery::kI2cBusExpected);
    } else {
      options.i2cBus = value;
    }
  } else if (IsOption(arg, "--sub")) {
    if (!TakeValue(args, index, "--sub", value) ||
        ParseNumber(value, 0, HORALUX_SUB_ADDRESS_LAST, number) != NumberResult::kOk) {
      exitCode = Fail(kExitUsage, "--sub must be a device sub-address (0-%d)", HORALUX_SUB_ADDRESS_LAST);
    }
    options.sub = static_cast<int>(number);
  } else if (IsOption(arg, "--retries")) {
    // The check, its message and the common help all take their limits from this one range.
    constexpr chipops::SettingRange kRange = chipops::kRetryRange;
    if (!TakeValue(args, index, "--retries", value) ||
        ParseNumber(value, kRange.first, kRange.last, number) != NumberResult::kOk) {
      exitCode = Fail(kExitUsage, "--retries must be a number of retries (%d-%d)", kRange.first, kRange.last);
    }
    options.retries = static_cast<int>(number);
  } else if (IsOption(arg, "--delay")) {
    constexpr chipops::SettingRange kRange = chipops::kReadDelayRangeMs;
    if (!TakeValue(args, index, "--delay", value) ||
        ParseNumber(value, kRange.first, kRange.last, number) != NumberResult::kOk) {
      exitCode =
          Fail(kExitUsage, "--delay must be milliseconds between read attempts (%d-%d)", kRange.first, kRange.last);
    }
    options.readDelayMs = static_cast<int>(number);
  } else if (arg == "--verbose") {
    options.verbose = true;
    // No value follows, so index is stepped here instead of in TakeValue. "--verbose=1" does not
    // match and falls through as an unknown option.
    ++index;
  } else if (IsOption(arg, "--trace")) {
    // "--trace=" yields an empty value that TakeValue accepts. It is refused here because an empty
    // trace later counts as no trace given.
    if (!TakeValue(args, index, "--trace", value) || value.empty()) {
      exitCode = Fail(kExitUsage, "--trace needs a file name for the simulated bench's VCD trace");
    } else {
      options.trace = value;
    }
  } else if (IsOption(arg, "--backend")) {
    if (!TakeValue(args, index, "--backend", value) || discovery::FindBackend(value) == nullptr) {
      exitCode = Fail(kExitUsage, "%s", discovery::BackendOptionProblem().c_str());
    } else {
      options.backend = value;
    }
  } else {
    return false;
  }
  return true;
}

}  // namespace

void PrintCommonHelp(std::FILE* to) {
  constexpr chipops::SettingRange kRetries = chipops::kRetryRange;
  constexpr chipops::SettingRange kDelay = chipops::kReadDelayRangeMs;
  // The arguments must follow the order of the conversions in the text, so a line added to the
  // help needs its values at the same place in the list below.
  std::fprintf(to,
               "Options of every command:\n"
               "  --port HEX       parallel port base, hexadecimal: %X (default), %X, %X,\n"
               "                   or a PCI card's base such as E010 (see horalux ports)\n"
               "  --bus N          the chip on a Linux I2C bus /dev/i2c-N instead (or its path;\n"
               "                   see horalux buses), through the i2c-dev back-end\n"
               "  --sub N          device sub-address 0-%d (default 0): bus address 0x%X + 2 x N\n"
               "  --retries N      read attempts after a failed one, %d-%d (default %d)\n"
               "  --delay MS       pause after a failed read attempt, %d-%d ms (default %d)\n"
               "  --backend NAME   %s (default: %s, else %s)\n"
               "  --trace FILE     the simulated bench's wires as a VCD trace for PulseView\n"
               "  --verbose        says on stderr how many attempts each read needed\n"
               "Numbers: decimal, or hexadecimal after 0x (the port is always hexadecimal).\n"
               "Results go to stdout, errors to stderr. Exit codes: 0 success, 1 usage or\n"
               "bad input, or a file or stdout that could not be written, 2 bus or device\n"
               "failure, 3 port or library could not be opened.\n",
               kBases[0], kBases[1], kBases[2], HORALUX_SUB_ADDRESS_LAST, HORALUX_BUS_ADDRESS_BASE, kRetries.first,
               kRetries.last, chipops::kDefaultRetries, kDelay.first, kDelay.last, chipops::kDefaultReadDelayMs,
               discovery::BackendNames(false).c_str(), discovery::kBackendVariable, discovery::kDefaultBackend.name);
}

// Replaces each @TOKEN@ in a help text or synopsis with the value built from the hardware
// constants, so the texts cannot disagree with the limits the code checks. With 70 registers,
// @REGISTERS@ becomes 0-69 and @COUNTS@ becomes 1-70. A token not in the list stays in the text as
// it is.
std::string WithRanges(const char* text) {
  const auto range = [](unsigned first, unsigned last) { return std::to_string(first) + "-" + std::to_string(last); };
  char addresses[16];
  std::snprintf(addresses, sizeof addresses, "0x%02X-0x%02X", BusAddress(0), BusAddress(HORALUX_SUB_ADDRESS_LAST));
  char i2cAddresses[16];
  std::snprintf(i2cAddresses, sizeof i2cAddresses, "0x%02x-0x%02x", chipops::kI2cAddressFirst,
                chipops::kI2cAddressLast);
  char i2cForced[40];
  // The addresses outside the ordinary range: from 0 to one below its first, and from one above
  // its last to the forced limit.
  std::snprintf(i2cForced, sizeof i2cForced, "0x00-0x%02x and 0x%02x-0x%02x", chipops::kI2cAddressFirst - 1,
                chipops::kI2cAddressLast + 1, chipops::kI2cAddressForcedLast);
  // The closing @ is part of each token, so @RAM@ does not match inside @RAM_SIZE@ and the order
  // of the entries does not matter.
  const std::pair<const char*, std::string> fills[] = {
      {"@SUBS@", range(0, HORALUX_SUB_ADDRESS_LAST)},
      {"@ADDRESSES@", addresses},
      {"@REGISTERS@", range(0, HORALUX_REGISTER_COUNT - 1)},
      {"@LAST_REGISTER@", std::to_string(HORALUX_REGISTER_COUNT - 1)},
      {"@COUNTS@", range(1, HORALUX_REGISTER_COUNT)},
      {"@WRITABLE@", range(0, HORALUX_READ_ONLY_FIRST - 1)},
      {"@READ_ONLY@", range(HORALUX_READ_ONLY_FIRST, HORALUX_REGISTER_COUNT - 1)},
      {"@RAM@", range(HORALUX_RAM_FIRST, HORALUX_RAM_LAST)},
      {"@RAM_SIZE@", std::to_string(HORALUX_RAM_SIZE)},
      {"@I2C_ADDRESSES@", i2cAddresses},
      {"@I2C_FORCED@", i2cForced},
      {"@MESSAGE_LENGTH@", std::to_string(chipops::kI2cMessageMaxLength)},
      {"@MESSAGES@", std::to_string(chipops::kI2cMaxMessages)},
      {"@QUICK_PROBES@", chipops::ScanPlan{}.Ranges(chipops::ProbeKind::kQuickWrite)},
      {"@READ_PROBES@", chipops::ScanPlan{}.Ranges(chipops::ProbeKind::kReadByte)},
  };
  std::string filled = text;
  for (const auto& [token, value] : fills) {
    // The search resumes behind the inserted value, which handles a token that occurs several
    // times and does not scan the inserted text again for the same token.
    for (size_t at = filled.find(token); at != std::string::npos; at = filled.find(token, at + value.size())) {
      filled.replace(at, std::strlen(token), value);
    }
  }
  return filled;
}

int PrintCommandHelp(const char* help) {
  // Printed through %s, so a percent sign in a help text is not taken for a conversion.
  std::printf("%s\n", WithRanges(help).c_str());
  PrintCommonHelp(stdout);
  return kExitOk;
}

int UnknownArgument(const char* command, const std::string& arg) {
  return Fail(kExitUsage, "%s: unknown argument '%s' (see horalux %s --help)", command, arg.c_str(), command);
}

// The argument loop for commands whose one option is --json. False means the command must return
// exitCode at once, which is kExitOk after --help and a usage error after an unknown argument.
bool TakeJsonOnly(const char* command, const char* help, const Arguments& args, bool& json, int& exitCode) {
  json = false;
  for (const std::string& arg : args) {
    if (arg == "--help" || arg == "-h") {
      exitCode = PrintCommandHelp(help);
      return false;
    }
    if (arg != "--json") {
      exitCode = UnknownArgument(command, arg);
      return false;
    }
    json = true;
  }
  // Reached only when all arguments were accepted. It also switches JSON errors off when --json
  // was not given.
  JsonErrors(json);
  return true;
}

namespace {

// The command line taken apart and its command run: the exit code.
int Run(int argc, char** argv) {
  const Arguments args(argv + 1, argv + argc);
  CommonOptions options;
  const Command* command = nullptr;
  Arguments commandArgs;
  // The header does not advance i, because an option may take one or two arguments. In "--sub 2
  // get 5", i goes from 0 to 2 for the option, then get becomes the command and 5 its argument.
  for (size_t i = 0; i < args.size();) {
    int exitCode = kExitOk;
    // Tried before anything else, so common options may stand on either side of the command and
    // their values are not mistaken for a command name.
    if (TakeCommonOption(args, i, options, exitCode)) {
      if (exitCode != kExitOk) return exitCode;
      continue;
    }
    const std::string& arg = args[i++];
    // After the command, whatever is not a common option is the command's own, --help included:
    // "horalux get --help" reaches RunGet, while "horalux --help" prints the general usage.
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
  // Nothing but common options, or nothing at all, was given.
  if (command == nullptr) {
    PrintUsage(stderr);
    return kExitUsage;
  }
  // Choices that contradict each other open nothing. The variables only fill
  // in what the user did not choose, and only what belongs to the back-end
  // in force, so they add no contradiction of their own.
  // A WIRELINK_BACKEND the library does not know is not the command line's
  // fault: the open says so.
  const discovery::LinkOptions link = LinkOf(options);
  const bool environmentsBackend = options.backend.empty() && link.ChosenBackend() == nullptr;
  if (std::string problem = discovery::OptionsProblem(link, options.portChosen);
      !problem.empty() && !environmentsBackend) {
    // LinkOf files --trace under the variable's name, so a problem may begin with that name. The
    // prefix is exchanged for the option the user typed and the rest of the message stays.
    if (!options.trace.empty() && problem.rfind("WIRELINK_SIM_TRACE", 0) == 0) {
      problem = "--trace" + problem.substr(std::strlen("WIRELINK_SIM_TRACE"));
    }
    return Fail(kExitUsage, "%s", problem.c_str());
  }
  return command->run(options, commandArgs);
}

// The errno test limits this to a descriptor that is not open; another failure of fcntl does not
// count as closed.
bool IsClosed(int fd) { return ::fcntl(fd, F_GETFD) < 0 && errno == EBADF; }

}  // namespace

int Main(int argc, char** argv) {
  // A closed standard descriptor would be taken by the next file opened (the
  // bench's state, a trace, a RAM image, the port's device), and what is
  // printed would land there. Each closed one gets /dev/null; a closed
  // stdout gets it read-only, so that every write of a result still fails
  // as on the closed descriptor and is reported at the end.
  const bool outputClosed = IsClosed(STDOUT_FILENO);
  // This has to run before anything opens a file, and after stdout was tested: once the gaps are
  // filled, a closed stdout can no longer be recognised.
  if (!safefile::FillClosedStandardDescriptors()) {
    return Fail(kExitUsage, "cannot open /dev/null in place of a closed standard descriptor: %s", std::strerror(errno));
  }
  if (outputClosed) {
    const int refusing = safefile::OpenAboveStandard("/dev/null", O_RDONLY | O_CLOEXEC);
    // dup2 replaces the /dev/null that the fill put on stdout with the read-only one; the extra
    // descriptor is then closed.
    if (refusing < 0 || ::dup2(refusing, STDOUT_FILENO) < 0) {
      return Fail(kExitUsage, "cannot open /dev/null in place of the closed standard output: %s", std::strerror(errno));
    }
    ::close(refusing);
  }
  // A file grown past the size limit (ulimit -f) would otherwise end the
  // program by SIGXFSZ in the middle of a save, with no word and its
  // temporary file left behind; ignored, the write fails with EFBIG and the
  // save is reported as failed and cleaned up like any other.
  std::signal(SIGXFSZ, SIG_IGN);
  // Nothing may print to stdout after this. A command that returned 0 but whose output was lost
  // ends with 1.
  return FinishOutput(Run(argc, argv));
}

}  // namespace horalux
