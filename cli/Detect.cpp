// horalux detect: which of the eight sub-addresses answer, as a table in the
// manner of i2cdetect. Each address is probed once with a one-byte read of
// register 0 (the chip cannot be probed without reading: it has no quick
// command), so the probe changes nothing on the chip.
#include <cstdio>

#include "Bus.h"
#include "Commands.h"
#include "HoraluxHardware.h"

namespace horalux {

const char kDetectHelp[] =
    "Usage: horalux detect [options]\n"
    "Tries each sub-address 0-7 (bus addresses 0xD0-0xDE) once with a one-byte\n"
    "read and prints which answer: the address where a device answered, -- where\n"
    "none did. --sub, --retries and --delay do not apply.\n"
    "Exit 0 when at least one device answers, 2 when none does.\n";

int RunDetect(const CommonOptions& options, const Arguments& args) {
  for (const std::string& arg : args) {
    if (arg == "--help" || arg == "-h") return PrintCommandHelp(kDetectHelp);
    return UnknownArgument("detect", arg);
  }

  Bus bus(options);
  if (const int opened = bus.Open(); opened != kExitOk) return opened;

  int answering = 0;
  std::printf("   ");
  for (int sub = 0; sub <= HORALUX_SUB_ADDRESS_LAST; ++sub) std::printf("  %d", sub);
  std::printf("\n%02X:", BusAddress(0));
  for (int sub = 0; sub <= HORALUX_SUB_ADDRESS_LAST; ++sub) {
    uint8_t value = 0;
    if (bus.ReadOnce(sub, 0, &value, 1) == WIRELINK_SUCCESS) {
      ++answering;
      std::printf(" %02X", BusAddress(sub));
    } else {
      std::printf(" --");
    }
  }
  std::printf("\n");
  std::fflush(stdout);

  if (answering == 0) {
    return Fail(kExitBus, "no device answers at 0x%02X-0x%02X on %s", BusAddress(0),
                BusAddress(HORALUX_SUB_ADDRESS_LAST), BusText(options).c_str());
  }
  if (answering == HORALUX_SUB_ADDRESS_LAST + 1) {
    std::fputs("Warning: every sub-address answers: SDA may be stuck low (see horalux selftest)\n", stderr);
  }
  return kExitOk;
}

}  // namespace horalux
