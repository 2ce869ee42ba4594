// horalux get REG: one register, read with retries, printed as 0xNN.
#include <cstdio>

#include "Bus.h"
#include "Commands.h"

namespace horalux {

const char kGetHelp[] =
    "Usage: horalux get REG [--json] [options]\n"
    "Reads register REG (@REGISTERS@, decimal or 0x-hexadecimal) with retries and\n"
    "prints its value as 0xNN.\n"
    "  --json   one JSON object instead: {\"register\": REG, \"value\": N,\n"
    "           \"attempts\": N}, the attempts the read needed\n";

// The arguments are checked in full before the bus is opened. They are taken in order, so an
// unknown option ahead of --help is reported instead of the help.
int RunGet(const CommonOptions& options, const Arguments& args) {
  Arguments positional;
  bool json = false;
  for (const std::string& arg : args) {
    if (arg == "--help" || arg == "-h") return PrintCommandHelp(kGetHelp);
    if (arg == "--json") {
      json = true;
      JsonErrors(true);
    } else if (arg.size() > 1 && arg[0] == '-') {
      return UnknownArgument("get", arg);
    } else {
      positional.push_back(arg);
    }
  }
  if (positional.size() != 1) return Fail(kExitUsage, "get needs one register address (see horalux get --help)");
  int reg = 0;
  if (const int parsed = ParseRegister(positional[0], reg); parsed != kExitOk) return parsed;

  Bus bus(options);
  if (const int opened = bus.Open(); opened != kExitOk) return opened;
  uint8_t value = 0;
  // ParseRegister has already held reg to the register range, and the count of 1 matches the
  // single byte behind the pointer.
  const int32_t read = bus.ReadWithRetries(reg, &value, 1);
  if (read != WIRELINK_SUCCESS) return bus.ReadFailed("reading the register", read);
  if (json) {
    // LastAttempts belongs to the read just made.
    std::printf("{\"register\":%d,\"value\":%u,\"attempts\":%d}\n", reg, value, bus.LastAttempts());
  } else {
    std::printf("0x%02X\n", value);
  }
  return kExitOk;
}

}  // namespace horalux
