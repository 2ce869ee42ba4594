/*
 * Holds what the commands share: reading numbers and option values, asking before a write, naming
 * the bus in texts, and reporting errors and lost output. The parsers return a result or an exit
 * code and leave the caller's variable alone on failure. Fail is the common end of the error
 * paths: it prints on stderr, adds a JSON object when JsonErrors is on, and hands the code back
 * for the caller to return. File-level variables carry the JSON setting, the last noted library
 * failure and the first output failure between calls, and FinishOutput settles the final exit code
 * from them.
 */
#include "Options.h"

#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Backends.h"
#include "DumpRecord.h"
#include "HoraluxHardware.h"
#include "I2cBusPath.h"
#include "NumberText.h"
#include "ShownText.h"
#include "wirelink_results.h"

namespace horalux {
namespace {

// The digits are read by the front ends' one reader; the range is the caller's.
NumberResult InRange(bool parsed, unsigned long number, unsigned long low, unsigned long high, unsigned long& value) {
  // Both bounds are inclusive and value is written only on kOk: for 0 to 255, 256 gives
  // kOutOfRange and leaves value as it was.
  if (!parsed) return NumberResult::kNotNumber;
  if (number < low || number > high) return NumberResult::kOutOfRange;
  value = number;
  return NumberResult::kOk;
}

// The kernel I2C bus the connection goes through: the one --bus gives, or,
// when WIRELINK_BACKEND chooses i2c-dev, the one WIRELINK_I2C_BUS gives
// (empty when none is). False when a port base is reached instead.
bool I2cBusInForce(const CommonOptions& options, std::string& bus) {
  const discovery::LinkOptions link = LinkOf(options);
  const discovery::BackendInfo* backend = link.ChosenBackend();
  bus = link.i2cBus;
  // A null backend, from a name that is not known, counts as the port side.
  return backend != nullptr && !backend->parallelPort;
}

// Once set it stays set, so a later flush that succeeds cannot hide output already lost.
bool g_outputFailed = false;
int g_outputErrno = 0;  // the first failed write's cause; 0 when stdio did not keep it

bool g_jsonErrors = false;
bool g_failureNoted = false;
WirelinkFailure g_failure{};

}  // namespace

NumberResult ParseNumber(const std::string& text, unsigned long low, unsigned long high, unsigned long& value) {
  unsigned long number = 0;
  const bool parsed = chipops::ParseNumber(text, number);
  return InRange(parsed, number, low, high, value);
}

NumberResult ParseHexNumber(const std::string& text, unsigned long low, unsigned long high, unsigned long& value) {
  unsigned long number = 0;
  const bool parsed = chipops::ParseHex(text, number);
  return InRange(parsed, number, low, high, value);
}

// Returns an exit code, not a NumberResult, and has already printed the error when it is not
// kExitOk; reg is then unchanged.
int ParseRegister(const std::string& text, int& reg) {
  constexpr int kLast = HORALUX_REGISTER_COUNT - 1;
  unsigned long value = 0;
  switch (ParseNumber(text, 0, kLast, value)) {
    case NumberResult::kOk:
      reg = static_cast<int>(value);
      return kExitOk;
    case NumberResult::kOutOfRange:
      return Fail(kExitUsage, "register address out of range (0-%d)", kLast);
    case NumberResult::kNotNumber:
      break;
  }
  return Fail(kExitUsage, "register address '%s' is not a number (0-%d, or 0x00-0x%02X)", text.c_str(), kLast, kLast);
}

int ParseByte(const std::string& text, uint8_t& value) {
  unsigned long parsed = 0;
  switch (ParseNumber(text, 0, 255, parsed)) {
    case NumberResult::kOk:
      value = static_cast<uint8_t>(parsed);
      return kExitOk;
    case NumberResult::kOutOfRange:
      return Fail(kExitUsage, "value out of range (0-255)");
    case NumberResult::kNotNumber:
      break;
  }
  return Fail(kExitUsage, "value '%s' is not a number (0-255, or 0x00-0xFF)", text.c_str());
}

discovery::LinkOptions LinkOf(const CommonOptions& options) {
  discovery::LinkOptions chosen;
  chosen.backend = options.backend;
  chosen.portBase = options.portBase;
  chosen.i2cBus = options.i2cBus;
  // An empty trace is not entered, which leaves room for the environment's value.
  if (!options.trace.empty()) chosen.sim["WIRELINK_SIM_TRACE"] = options.trace;
  // The command line's choices go in first, and the variables serve as defaults behind them.
  return discovery::WithDefaults(chosen, discovery::VariablesAsOptions());
}

void JsonErrors(bool on) { g_jsonErrors = on; }

// Kept for the next Fail, which adds its details to the JSON object and then forgets it, so they
// cannot turn up under a later, unrelated error.
void NoteLibraryFailure(const WirelinkFailure& failure) {
  g_failure = failure;
  g_failureNoted = true;
}

// Returns code, so a caller can report and leave in one statement. A message over 1023 characters
// is cut.
int Fail(int code, const char* format, ...) {
  char message[1024];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(message, sizeof message, format, arguments);
  va_end(arguments);
  std::fprintf(stderr, "Error: %s\n", chipops::ShownText(message).c_str());
  if (g_jsonErrors && code != kExitUsage) {  // a usage error is the command line's, said on stderr
    std::string json = "{\"error\":" + chipops::JsonText(message);
    if (g_failureNoted && g_failure.cause != WIRELINK_CAUSE_NONE) {
      // A negative register stands for none and becomes null.
      const auto number = [](long value) { return value < 0 ? std::string("null") : std::to_string(value); };
      json += ",\"cause\":" + chipops::JsonText(WirelinkCauseToken(static_cast<WirelinkCause>(g_failure.cause))) +
              ",\"register\":" + number(g_failure.reg) + ",\"written\":" + std::to_string(g_failure.written) +
              ",\"errno\":" + std::to_string(WirelinkFailureErrno(&g_failure));
    } else {
      // The same keys as in the other branch, so a script finds them whether or not a cause is
      // known.
      json += ",\"cause\":null,\"register\":null,\"written\":0,\"errno\":null";
    }
    std::printf("%s}\n", json.c_str());
    FlushOutput();
  }
  g_failureNoted = false;
  return code;
}

bool FlushOutput() {
  // Cleared because ferror can report a write that failed earlier, whose errno is gone; 0 then
  // means the cause is unknown.
  errno = 0;
  if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return true;
  if (!g_outputFailed) {
    g_outputFailed = true;
    g_outputErrno = errno;
  }
  return false;
}

int FinishOutput(int code) {
  FlushOutput();
  // A close can fail too (a full disk over NFS reports only then); stdout is
  // not used again after this.
  errno = 0;
  if (std::fclose(stdout) != 0 && !g_outputFailed) {
    g_outputFailed = true;
    g_outputErrno = errno;
  }
  if (!g_outputFailed) return code;
  JsonErrors(false);  // there is no stdout to print an object on
  // Only a success is changed. A bus failure of 2 stays 2, though its output was lost as well.
  const int reported = code == kExitOk ? kExitUsage : code;
  if (g_outputErrno == 0) return Fail(reported, "cannot write to standard output");
  return Fail(reported, "cannot write to standard output: %s", std::strerror(g_outputErrno));
}

bool IsOption(const std::string& arg, const std::string& name) {
  // Compares the name and the equals sign together, so "--port" and "--port=378" match but
  // "--ports" does not.
  return arg == name || arg.compare(0, name.size() + 1, name + "=") == 0;
}

// IsOption must have matched first. "--sub=3" gives 3 and moves index by one, "--sub 3" gives 3
// and moves it by two, and a final "--sub" returns false. The next argument is taken as the value
// even if it begins with a dash.
bool TakeValue(const Arguments& args, size_t& index, const std::string& name, std::string& value) {
  const std::string& arg = args[index];
  if (arg.size() > name.size() && arg[name.size()] == '=') {
    value = arg.substr(name.size() + 1);
    ++index;
    return true;
  }
  if (index + 1 >= args.size()) {
    ++index;
    return false;
  }
  value = args[index + 1];
  index += 2;
  return true;
}

int ConfirmWrite(const std::string& statement, bool assumeYes) {
  return Confirm(statement, assumeYes, "write", "nothing written");
}

int Confirm(const std::string& statement, bool assumeYes, const char* verb, const char* undone) {
  if (assumeYes) return kExitOk;
  std::fprintf(stderr, "%s\n", chipops::ShownText(statement).c_str());
  // A script without -y gets an error here instead of waiting for an answer.
  if (!isatty(STDIN_FILENO)) {
    return Fail(kExitUsage, "standard input is not a terminal, so I cannot ask; give -y to %s without asking", verb);
  }
  std::fputs("Continue? [y/N] ", stderr);
  std::fflush(stderr);
  char answer[16] = {};
  // The newline is part of each comparison, so end of input, an unfinished line or an answer too
  // long for the buffer all count as no.
  if (std::fgets(answer, sizeof answer, stdin) == nullptr ||
      (std::strcmp(answer, "y\n") != 0 && std::strcmp(answer, "Y\n") != 0 && std::strcmp(answer, "yes\n") != 0)) {
    return Fail(kExitUsage, "not confirmed; %s", undone);
  }
  return kExitOk;
}

uint8_t BusAddress(int sub) { return HoraluxBusAddress(static_cast<uint32_t>(sub)); }

std::string BusText(const CommonOptions& options) {
  std::string bus;
  if (I2cBusInForce(options, bus)) {
    // An i2c-dev choice without a bus number has only the back-end's name to show.
    return bus.empty() ? discovery::BackendName(discovery::Backend::kI2cDev) : "I2C bus " + bus;
  }
  char text[32];
  std::snprintf(text, sizeof text, "port 0x%X", static_cast<unsigned>(options.portBase));
  return text;
}

// Gives one member without braces for a caller's object. The port is a string of hexadecimal
// digits without 0x, such as "378".
std::string BusJson(const CommonOptions& options) {
  std::string bus;
  if (I2cBusInForce(options, bus)) return "\"bus\":" + chipops::JsonText(bus);
  char text[32];
  std::snprintf(text, sizeof text, "\"port\":\"%X\"", static_cast<unsigned>(options.portBase));
  return text;
}

std::string DeviceText(const CommonOptions& options) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%02X", BusAddress(options.sub));
  return std::string("the device at ") + text + " on " + BusText(options);
}

}  // namespace horalux
