// horalux set REG VALUE [-y]: writes one register and reads it back.
// Registers 64-69 (temperature and counter) are read-only and refused.
#include <cstdio>

#include "Bus.h"
#include "Commands.h"
#include "uDevice.h"

namespace horalux {
namespace {

// The tests run upwards, so their order matters: 0-6 give "time and date", 7 gives "control", and
// whatever is higher falls through to "RAM". That includes 64-69, which RunSet has to refuse
// before it calls this.
const char* RegionName(int reg) {
  if (reg <= udevice::RegYear) return "time and date";
  if (reg == udevice::LastClockReg) return "control";
  return "RAM";
}

}  // namespace

const char kSetHelp[] =
    "Usage: horalux set REG VALUE [-y] [options]\n"
    "Writes VALUE (0-255) to register REG (@WRITABLE@; decimal or 0x-hexadecimal)\n"
    "and reads it back. Registers @READ_ONLY@ are read-only. Says what it will write\n"
    "and asks first; standard input must then be a terminal.\n"
    "  -y, --yes   write without asking\n"
    "Exit 2 when the write is not acknowledged or reads back otherwise.\n";

// Both arguments are parsed and the question is answered before the port is opened, so a usage
// error or a declined write leaves the bus untouched.
int RunSet(const CommonOptions& options, const Arguments& args) {
  Arguments positional;
  bool assumeYes = false;
  for (const std::string& arg : args) {
    if (arg == "--help" || arg == "-h") return PrintCommandHelp(kSetHelp);
    if (arg == "-y" || arg == "--yes") {
      assumeYes = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      // Any longer word with a leading dash is taken as an option, so a value such as -1 is
      // refused here, while a lone "-" goes on to the number parsers.
      return UnknownArgument("set", arg);
    } else {
      positional.push_back(arg);
    }
  }
  if (positional.size() != 2) {
    return Fail(kExitUsage, "set needs a register address and a value (see horalux set --help)");
  }
  int reg = 0;
  uint8_t value = 0;
  if (const int parsed = ParseRegister(positional[0], reg); parsed != kExitOk) return parsed;
  // Tested before the value is parsed, so a read-only register is reported even when the value is
  // malformed too.
  if (reg >= HORALUX_READ_ONLY_FIRST) {
    return Fail(kExitUsage, "register %d (0x%02X) is read-only (%d-%d: temperature and counter)", reg, reg,
                HORALUX_READ_ONLY_FIRST, HORALUX_REGISTER_COUNT - 1);
  }
  if (const int parsed = ParseByte(positional[1], value); parsed != kExitOk) return parsed;

  // snprintf cuts the sentence at 159 characters, so a long device text shortens the question
  // instead of overrunning the buffer.
  char statement[160];
  std::snprintf(statement, sizeof statement, "I will write 0x%02X to register 0x%02X (%s) of %s.", value, reg,
                RegionName(reg), DeviceText(options).c_str());
  if (const int confirmed = ConfirmWrite(statement, assumeYes); confirmed != kExitOk) return confirmed;

  Bus bus(options);
  if (const int opened = bus.Open(); opened != kExitOk) return opened;
  udevice::RegisterImage image{};
  // The image is indexed by register number. Passing reg as both first and last limits the write
  // to this one element, so the zeros around it are not meant for the device.
  image[static_cast<size_t>(reg)] = value;
  const chipops::WriteOutcome outcome = bus.WriteRegisters(image, reg, reg);
  if (outcome.stage == chipops::WriteOutcome::Stage::kSendRefused) {
    return Fail(kExitBus, "writing register 0x%02X of %s failed: %s", reg, bus.Device().c_str(),
                FailureText(outcome.failure).c_str());
  }
  if (outcome.stage == chipops::WriteOutcome::Stage::kReadBackFailed) {
    return bus.ReadFailed("reading the register back", outcome.result);
  }
  // Looked at only after both failure stages are ruled out. The comparison relies on
  // WriteRegisters having stored the byte read back in image, where value stood before the call.
  const uint8_t readBack = image[static_cast<size_t>(reg)];
  if (readBack != value) {
    return Fail(kExitBus, "register 0x%02X reads back 0x%02X after writing 0x%02X", reg, readBack, value);
  }
  std::printf("Wrote 0x%02X to register 0x%02X, read back 0x%02X\n", value, reg, readBack);
  return kExitOk;
}

}  // namespace horalux
