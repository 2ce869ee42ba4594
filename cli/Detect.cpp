// horalux detect: which of the eight sub-addresses answer, as a table in the
// manner of i2cdetect (the probe: Probe.h). When none answers and the bus is
// held low, it says so.
#include <cstdio>

#include "Bus.h"
#include "Commands.h"
#include "FailureCause.h"
#include "HoraluxHardware.h"
#include "Probe.h"

namespace horalux {

const char kDetectHelp[] =
    "Usage: horalux detect [options]\n"
    "Tries each sub-address @SUBS@ (bus addresses @ADDRESSES@) once with a one-byte\n"
    "read and prints which answer: the address where a device answered, -- where\n"
    "none did. When none answers and SDA is held low, a warning says so.\n"
    "--sub, --retries and --delay do not apply.\n"
    "Exit 0 when at least one device answers, 2 when none does.\n";

int RunDetect(const CommonOptions& options, const Arguments& args) {
  for (const std::string& arg : args) {
    if (arg == "--help" || arg == "-h") return PrintCommandHelp(kDetectHelp);
    return UnknownArgument("detect", arg);
  }

  Bus bus(options);
  if (const int opened = bus.Open(); opened != kExitOk) return opened;

  const chipops::ProbeResult probe = chipops::ProbeSubAddresses(Bus::Library(), bus.Settings().Handle());
  std::printf("   ");
  for (int sub = 0; sub <= HORALUX_SUB_ADDRESS_LAST; ++sub) std::printf("  %d", sub);
  std::printf("\n%02X:", BusAddress(0));
  for (int sub = 0; sub <= HORALUX_SUB_ADDRESS_LAST; ++sub) {
    if (probe.Answers(sub)) {
      std::printf(" %02X", BusAddress(sub));
    } else {
      std::printf(" --");
    }
  }
  std::printf("\n");
  std::fflush(stdout);

  if (probe.Answering() == 0) {
    const int failed = Fail(kExitBus, "no device answers at 0x%02X-0x%02X on %s", BusAddress(0),
                            BusAddress(HORALUX_SUB_ADDRESS_LAST), BusText(options).c_str());
    WarnIfHeldLow(FailureCause(bus, options.sub));
    return failed;
  }
  return kExitOk;
}

}  // namespace horalux
