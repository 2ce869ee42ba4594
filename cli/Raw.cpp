// horalux read REG COUNT and horalux write REG BYTE...: raw access for those
// used to i2cget, i2cset and i2ctransfer. A read is one bus transaction with
// no retries, printed as hex bytes; a write goes to the library in one call,
// then is read back and compared.
#include <cstdio>
#include <string>
#include <vector>

#include "BlockWrite.h"
#include "Bus.h"
#include "Commands.h"
#include "HoraluxHardware.h"

namespace horalux {
namespace {

// Positional arguments and the flags a raw command takes.
struct RawArguments {
  // In the order given: the register first, then the count for read or the byte values for write.
  // They are still text here, and the callers convert and check them.
  Arguments positional;
  bool json = false;
  bool assumeYes = false;
};

// kExitOk, or the exit code after a message; help is printed on request.
int SplitArguments(const char* command, const char* help, const Arguments& args, bool takesJson, bool takesYes,
                   RawArguments& out, bool& helped) {
  // PrintCommandHelp's result can be a success, so the code alone cannot tell "help printed" from
  // "go on". Callers therefore stop on a code other than kExitOk or on helped.
  helped = false;
  for (const std::string& arg : args) {
    if (arg == "--help" || arg == "-h") {
      helped = true;
      return PrintCommandHelp(help);
    }
    if (takesJson && arg == "--json") {
      out.json = true;
      // Switched on while parsing, before the bus is opened, so that a later bus failure also
      // gives its JSON object.
      JsonErrors(true);
    } else if (takesYes && (arg == "-y" || arg == "--yes")) {
      out.assumeYes = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      return UnknownArgument(command, arg);
    } else {
      out.positional.push_back(arg);
    }
  }
  return kExitOk;
}

// Gives "0x34 0x12" for the bytes 0x34 and 0x12, and an empty string for a count of 0. Each piece
// takes at most five characters and the terminator, which fits the buffer of 8.
std::string HexBytes(const uint8_t* bytes, size_t count) {
  std::string text;
  char byte[8];
  for (size_t i = 0; i < count; ++i) {
    std::snprintf(byte, sizeof byte, "%s0x%02X", i == 0 ? "" : " ", bytes[i]);
    text += byte;
  }
  return text;
}

}  // namespace

const char kReadHelp[] =
    "Usage: horalux read REG COUNT [--json] [options]\n"
    "Reads COUNT registers (@COUNTS@) from register REG (@REGISTERS@) on in one bus\n"
    "transaction, without retries, and prints them as hex bytes (0x34 0x12 ...).\n"
    "The chip's register pointer wraps from @LAST_REGISTER@ to 0.\n"
    "  --json   one JSON object: {\"register\": REG, \"bytes\": [...]}\n"
    "Exit 2 when the device does not answer.\n";

const char kWriteHelp[] =
    "Usage: horalux write REG BYTE... [-y] [options]\n"
    "Writes the bytes (each 0-255) to the registers from REG on (@WRITABLE@; @READ_ONLY@\n"
    "are read-only) in one library call, which sends them in groups of four,\n"
    "then reads them back and compares. Says what it will write and asks\n"
    "first; standard input must then be a terminal.\n"
    "  -y, --yes   write without asking\n"
    "Exit 2 when a byte is not acknowledged or reads back otherwise.\n";

int RunRead(const CommonOptions& options, const Arguments& args) {
  RawArguments parsed;
  bool helped = false;
  // The two flags let read take --json but not -y; RunWrite passes them the other way round. The
  // flag that does not apply ends as an unknown argument.
  if (const int split = SplitArguments("read", kReadHelp, args, true, false, parsed, helped);
      split != kExitOk || helped) {
    return split;
  }
  if (parsed.positional.size() != 2) {
    return Fail(kExitUsage, "read needs a register address and a count (see horalux read --help)");
  }
  int reg = 0;
  if (const int parsedReg = ParseRegister(parsed.positional[0], reg); parsedReg != kExitOk) return parsedReg;
  unsigned long count = 0;
  // Only the count itself is bounded. The sum of reg and count may pass the last register, where
  // the chip's pointer wraps as the help says. The minimum of 1 means the buffer below is never
  // empty.
  if (ParseNumber(parsed.positional[1], 1, HORALUX_REGISTER_COUNT, count) != NumberResult::kOk) {
    return Fail(kExitUsage, "the count must be a number of registers (1-%d)", HORALUX_REGISTER_COUNT);
  }

  Bus bus(options);
  if (const int opened = bus.Open(); opened != kExitOk) return opened;
  std::vector<uint8_t> bytes(count);
  // ReadOnce rather than the ReadWithRetries used for the RAM, to keep the promise of a single
  // transaction. The retries option therefore has no part in this call.
  const int32_t read = bus.ReadOnce(options.sub, reg, bytes.data(), static_cast<uint32_t>(count));
  // Returning here keeps the buffer's zeros, or a partial read, from being printed as register
  // values.
  if (read != WIRELINK_SUCCESS) {
    return Fail(kExitBus, "reading %lu register%s from 0x%02X of %s failed: %s", count, count == 1 ? "" : "s",
                static_cast<unsigned>(reg), bus.Device().c_str(), bus.CauseText().c_str());
  }
  if (parsed.json) {
    std::printf("{\"register\":%d,\"bytes\":[", reg);
    // JSON has no hexadecimal numbers, so the bytes are printed in decimal: 0x34 appears as 52.
    for (size_t i = 0; i < bytes.size(); ++i) std::printf("%s%u", i == 0 ? "" : ",", bytes[i]);
    std::printf("]}\n");
  } else {
    std::printf("%s\n", HexBytes(bytes.data(), bytes.size()).c_str());
  }
  return kExitOk;
}

int RunWrite(const CommonOptions& options, const Arguments& args) {
  RawArguments parsed;
  bool helped = false;
  if (const int split = SplitArguments("write", kWriteHelp, args, false, true, parsed, helped);
      split != kExitOk || helped) {
    return split;
  }
  if (parsed.positional.size() < 2) {
    return Fail(kExitUsage, "write needs a register address and at least one byte (see horalux write --help)");
  }
  int first = 0;
  if (const int parsedReg = ParseRegister(parsed.positional[0], first); parsedReg != kExitOk) return parsedReg;
  std::vector<uint8_t> bytes;
  // Every byte is parsed before the confirmation and before the bus is opened, so a bad value at
  // the end of the list leaves the device untouched.
  for (size_t i = 1; i < parsed.positional.size(); ++i) {
    uint8_t value = 0;
    if (const int parsedByte = ParseByte(parsed.positional[i], value); parsedByte != kExitOk) return parsedByte;
    bytes.push_back(value);
  }
  // The last register is included, hence the minus one: three bytes from register 8 end at
  // register 10. At least one byte is certain here, so last is never below first.
  const int last = first + static_cast<int>(bytes.size()) - 1;
  // One comparison covers both a start inside the read-only registers and a run that grows into
  // them. Unlike a read, a write is not allowed to wrap to register 0.
  if (last >= HORALUX_READ_ONLY_FIRST) {
    return Fail(kExitUsage,
                "%zu byte%s from register %d would reach register %d; registers %d-%d are read-only and the "
                "writable ones end at %d",
                bytes.size(), bytes.size() == 1 ? "" : "s", first, last, HORALUX_READ_ONLY_FIRST,
                HORALUX_REGISTER_COUNT - 1, HORALUX_READ_ONLY_FIRST - 1);
  }

  char range[40];
  // For a single register the shorter format uses only the first of the two values; the surplus
  // argument is ignored.
  std::snprintf(range, sizeof range, first == last ? "register 0x%02X" : "registers 0x%02X-0x%02X",
                static_cast<unsigned>(first), static_cast<unsigned>(last));
  const std::string statement =
      "I will write " + HexBytes(bytes.data(), bytes.size()) + " to " + range + " of " + DeviceText(options) + ".";
  // Asked before the Bus object exists, so a refusal ends the command without opening the port.
  if (const int confirmed = ConfirmWrite(statement, parsed.assumeYes); confirmed != kExitOk) return confirmed;

  Bus bus(options);
  if (const int opened = bus.Open(); opened != kExitOk) return opened;
  const std::string what = std::string("the ") + range;
  // A failed write and a difference on reading back both return here, so the closing message is
  // printed only for registers that were verified.
  if (const int written = WriteAndVerify(bus, what.c_str(), first, bytes.data(), static_cast<uint32_t>(bytes.size()));
      written != kExitOk) {
    return written;
  }
  std::printf("Wrote %s to %s, read back and verified\n", HexBytes(bytes.data(), bytes.size()).c_str(), range);
  return kExitOk;
}

}  // namespace horalux
