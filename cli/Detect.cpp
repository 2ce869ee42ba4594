// horalux detect: which of the eight sub-addresses answer, as a table in the
// manner of i2cdetect (the probe: Probe.h), then each answering chip's 7-bit
// address beside its 8-bit one; or one JSON object. When none answers and
// the bus is held low, it says so.
#include <cstdio>
#include <string>

#include "Bus.h"
#include "Commands.h"
#include "HoraluxHardware.h"
#include "Probe.h"

namespace horalux {
namespace {

// Columns are three characters wide, and the three blanks at the start match the width of the row
// label, such as "D0:". The header, the row and the list below it all walk the sub-addresses in
// the same order.
void PrintTable(const chipops::ProbeResult& probe) {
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
  for (int sub = 0; sub <= HORALUX_SUB_ADDRESS_LAST; ++sub) {
    if (probe.Answers(sub)) {
      std::printf("Sub-address %d answers at 0x%02X / %02X (7-bit / 8-bit address)\n", sub,
                  HoraluxSevenBitAddress(static_cast<uint32_t>(sub)), BusAddress(sub));
    }
  }
}

// Appends one object for each answering sub-address to the bus description. When none answers, the
// array stays empty and the object is still complete.
void PrintJson(const CommonOptions& options, const chipops::ProbeResult& probe) {
  std::string json = "{" + BusJson(options) + ",\"answering\":[";
  bool first = true;
  for (int sub = 0; sub <= HORALUX_SUB_ADDRESS_LAST; ++sub) {
    if (!probe.Answers(sub)) continue;
    char entry[96];
    // The comma goes before each entry except the first one printed, which need not be sub-address
    // 0: if only 2 and 5 answer, 2 gets none.
    std::snprintf(entry, sizeof entry, "%s{\"sub\":%d,\"address\":\"0x%02X\",\"address_7bit\":\"0x%02X\"}",
                  first ? "" : ",", sub, BusAddress(sub), HoraluxSevenBitAddress(static_cast<uint32_t>(sub)));
    json += entry;
    first = false;
  }
  std::printf("%s]}\n", json.c_str());
}

}  // namespace

const char kDetectHelp[] =
    "Usage: horalux detect [--json] [options]\n"
    "Tries each sub-address @SUBS@ (bus addresses @ADDRESSES@) once with a one-byte\n"
    "read and prints which answer: the address where a device answered, -- where\n"
    "none did, then each answering device's 7-bit address beside its 8-bit one\n"
    "(0x68 / D0). When none answers and SDA is held low, a warning says so.\n"
    "--sub, --retries and --delay do not apply.\n"
    "  --json   one JSON object instead: {\"port\": \"378\" (or \"bus\": \"1\"),\n"
    "           \"answering\": [{\"sub\", \"address\", \"address_7bit\"}, ...]}\n"
    "Exit 0 when at least one device answers, 2 when none does.\n";

int RunDetect(const CommonOptions& options, const Arguments& args) {
  bool json = false;
  // TakeJsonOnly returns false both for printed help and for a wrong argument; exitCode tells the
  // two apart.
  if (int exitCode = kExitOk; !TakeJsonOnly("detect", kDetectHelp, args, json, exitCode)) return exitCode;

  Bus bus(options);
  if (const int opened = bus.Open(); opened != kExitOk) return opened;

  const chipops::ProbeResult probe = chipops::ProbeSubAddresses(Bus::Library(), bus.Settings().Handle());
  if (json) {
    PrintJson(options, probe);
  } else {
    PrintTable(probe);
  }
  // Pushes the table or JSON out before any message goes to stderr, so the two appear in order
  // when both end up in one place.
  FlushOutput();

  if (probe.Answering() == 0) {
    // The code is kept so that the warning can follow the main error without changing what is
    // returned.
    const int failed = Fail(kExitBus, "no device answers at 0x%02X-0x%02X on %s", BusAddress(0),
                            BusAddress(HORALUX_SUB_ADDRESS_LAST), BusText(options).c_str());
    WarnIfHeldLow(probe.failures[static_cast<size_t>(options.sub)]);
    return failed;
  }
  return kExitOk;
}

}  // namespace horalux
