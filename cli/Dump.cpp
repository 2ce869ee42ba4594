// horalux dump: registers 0-69 in one read, a hex dump of 0-63 with the
// character column in the manner of i2cdump, then the decoded values as the
// main window shows them; or, with --json, one JSON object. A read that fails
// on a bus held low says so.
#include <cstdio>

#include "Bus.h"
#include "Commands.h"
#include "Display.h"
#include "DumpRecord.h"
#include "uDevice.h"

namespace horalux {
namespace {

using udevice::RegisterImage;

// Only 0x20 to 0x7E pass, so 0x41 shows as A while 0x0A, 0x7F and 0xFF each show as a dot. A
// control byte therefore cannot break the row.
char Printable(uint8_t value) { return value >= 0x20 && value <= 0x7E ? static_cast<char>(value) : '.'; }

void PrintHexDump(const RegisterImage& image) {
  std::printf("   ");
  for (int column = 0; column < 16; ++column) std::printf("  %X", column);
  std::printf("    0123456789ABCDEF\n");
  // Each row reads 16 registers with no check of its own, so the range must be whole rows of 16
  // that the image holds.
  for (int row = udevice::DisplayAllStart; row <= udevice::RamLast; row += 16) {
    std::string characters;
    std::printf("%02X:", row);
    for (int reg = row; reg < row + 16; ++reg) {
      std::printf(" %02X", image[reg]);
      // Gathered during the hex pass because the characters are printed after the row's last
      // value.
      characters += Printable(image[reg]);
    }
    std::printf("    %s\n", characters.c_str());
  }
}

// Works from the image alone and reads nothing more from the bus, so these values belong to the
// same moment as the hex dump.
void PrintDecoded(const RegisterImage& image) {
  udevice::ClockRecord record{};
  udevice::DecodeClock(image, record);
  const uint32_t counter = udevice::DecodeCounter(image);
  const CounterSplit split = SplitCounter(counter);
  const std::string amPm = AmPmText(record);
  const char* weekDay = WeekDayName(record.WeekDay);

  std::printf("Time (hh:mm:ss):    %s%s%s\n", TimeText(record).c_str(), amPm.empty() ? "" : " ", amPm.c_str());
  std::printf("12-Hours format:    %s\n", record.Hours12 ? "on" : "off");
  std::printf("Date (dd/MM/yyyy):  %s\n", DateText(record).c_str());
  // The number is printed even when it has no name; an empty name drops the parentheses as well.
  std::printf("Day of week:        %d%s%s%s\n", record.WeekDay, *weekDay ? " (" : "", weekDay, *weekDay ? ")" : "");
  std::printf("Control:            %s (0x%02X)\n", BitsText(image[udevice::LastClockReg]).c_str(),
              image[udevice::LastClockReg]);
  std::printf("Temperature:        %s\n", TemperatureText(udevice::DecodeTemperature(image)).c_str());
  std::printf("Accumulative:       %u (S %u, mS %u, uS %u)\n", counter, split.seconds, split.milliseconds,
              split.microseconds);
}

}  // namespace

const char kDumpHelp[] =
    "Usage: horalux dump [--json] [options]\n"
    "Reads registers @REGISTERS@ in one read (with retries) and prints registers @WRITABLE@\n"
    "as a hex dump with a character column, then the time, date, 12/24-hour\n"
    "mode, day of week, control bits, temperature and counter. When the read\n"
    "fails on a bus whose SDA is held low, a warning says so.\n"
    "  --json   print one JSON object instead\n";

int RunDump(const CommonOptions& options, const Arguments& args) {
  bool json = false;
  // False covers --help as well as a bad argument, and exitCode tells them apart. Either way the
  // bus is not opened.
  if (int exitCode = kExitOk; !TakeJsonOnly("dump", kDumpHelp, args, json, exitCode)) return exitCode;

  Bus bus(options);
  if (const int opened = bus.Open(); opened != kExitOk) return opened;
  RegisterImage image{};
  // One read for everything keeps the time, the temperature and the counter from different
  // transactions out of one dump.
  const int32_t read = bus.ReadWithRetries(0, image.data(), udevice::RegisterCount);
  if (read != WIRELINK_SUCCESS) {
    // The error is reported first, so the warning about the bus follows it, and its exit code is
    // kept across the warning.
    const int failed = bus.ReadFailed("reading registers 0-69", read);
    WarnIfHeldLow(bus.LastFailure());
    return failed;
  }

  if (json) {
    std::printf("%s\n", chipops::DumpRecordJson(options.portBase, options.sub, image, bus.LastAttempts()).c_str());
  } else {
    PrintHexDump(image);
    PrintDecoded(image);
  }
  return kExitOk;
}

}  // namespace horalux
