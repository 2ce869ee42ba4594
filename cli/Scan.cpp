// SPDX-License-Identifier: MIT
// horalux scan: which addresses of the bus answer, every device and not only
// the clock, as a table in the manner of i2cdetect or one JSON object. The
// probes and what their answers mean are the operations' (BusScan.h); here
// they are sent, shown and explained.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "Bus.h"
#include "BusScan.h"
#include "ChipLink.h"
#include "Commands.h"
#include "ShownText.h"

namespace horalux {
namespace {

// The plan starts with the defaults of ScanPlan; TakeArguments overwrites the first and last
// address only when their options are given, but always sets the probe choice.
struct ScanArguments {
  chipops::ScanPlan plan;
  bool json = false;
  bool assumeYes = false;
};

// --first / --last: an address in the range a scan may reach.
int ParseScanAddress(const char* name, const std::string& text, unsigned& address) {
  // ParseNumber works on an unsigned long, and its range check makes the narrowing below lossless.
  // On a bad value address keeps what it had.
  unsigned long value = 0;
  if (ParseNumber(text, chipops::kI2cAddressFirst, chipops::kI2cAddressLast, value) != NumberResult::kOk) {
    return Fail(kExitUsage, "%s must be an address 0x%02x-0x%02x (decimal or 0x-hexadecimal), not '%s'", name,
                chipops::kI2cAddressFirst, chipops::kI2cAddressLast, text.c_str());
  }
  address = static_cast<unsigned>(value);
  return kExitOk;
}

// kExitOk to scan, or the code to exit with (the help printed: helped).
int TakeArguments(const Arguments& args, ScanArguments& out, bool& helped) {
  // Tells a printed help from a go-ahead, as both can return kExitOk; RunScan checks it beside the
  // code.
  helped = false;
  bool read = false;
  bool quick = false;
  // The loop header has no increment because TakeValue moves i itself, by one for "--first=0x10"
  // and by two for "--first 0x10". Flags without a value are stepped over by the ++i further down.
  for (size_t i = 0; i < args.size();) {
    const std::string& arg = args[i];
    std::string value;
    if (arg == "--help" || arg == "-h") {
      helped = true;
      return PrintCommandHelp(kScanHelp);
    }
    if (IsOption(arg, "--first") || IsOption(arg, "--last")) {
      const bool first = IsOption(arg, "--first");
      const char* name = first ? "--first" : "--last";
      if (!TakeValue(args, i, name, value)) {
        return Fail(kExitUsage, "%s needs an address 0x%02x-0x%02x", name, chipops::kI2cAddressFirst,
                    chipops::kI2cAddressLast);
      }
      // The value is written straight into the plan. The order of the two ends is checked only
      // after the loop, so --last may come before --first on the command line.
      if (const int parsed = ParseScanAddress(name, value, first ? out.plan.first : out.plan.last); parsed != kExitOk) {
        return parsed;
      }
      continue;
    }
    ++i;
    if (arg == "--json") {
      out.json = true;
    } else if (arg == "-y" || arg == "--yes") {
      out.assumeYes = true;
    } else if (arg == "--read" || arg == "-r") {
      read = true;
    } else if (arg == "--quick" || arg == "-q") {
      quick = true;
    } else {
      return UnknownArgument("scan", arg);
    }
  }
  // Compared after the loop, so the conflict is found in either order, while repeating the same
  // flag does no harm.
  if (read && quick) return Fail(kExitUsage, "give at most one of --read and --quick");
  out.plan.choice = read    ? chipops::ProbeChoice::kRead
                    : quick ? chipops::ProbeChoice::kQuick
                            : chipops::ProbeChoice::kAuto;
  // Equal ends are allowed and probe a single address. This check also keeps the unsigned count in
  // RunScan from wrapping below zero.
  if (out.plan.first > out.plan.last) {
    return Fail(kExitUsage, "--first 0x%02x lies after --last 0x%02x", out.plan.first, out.plan.last);
  }
  // Set before the bus is opened, so that a failure to open it or to scan also gives an object on
  // stdout when --json was given.
  JsonErrors(out.json);
  return kExitOk;
}

// These words are part of the JSON format described in the help. Absent is returned after the
// switch, so the function has a result for any value.
const char* StateName(chipops::AddressState state) {
  switch (state) {
    case chipops::AddressState::kPresent:
      return "present";
    case chipops::AddressState::kBusy:
      return "busy";
    case chipops::AddressState::kAbsent:
      break;
  }
  return "absent";
}

// Lists each entry of the result, absent ones included. Addresses are decimal numbers here, so
// 0x68 appears as 104, unlike the hexadecimal of the messages.
void PrintJson(const CommonOptions& options, const chipops::ScanResult& result) {
  std::string json = "{" + BusJson(options) + ",\"addresses\":[";
  for (size_t i = 0; i < result.entries.size(); ++i) {
    const chipops::ScanEntry& entry = result.entries[i];
    json += (i == 0 ? "{\"address\":" : ",{\"address\":") + std::to_string(entry.address) + ",\"state\":\"" +
            StateName(entry.state) + "\"}";
  }
  std::printf("%s]}\n", json.c_str());
}

}  // namespace

const char kScanHelp[] =
    "Usage: horalux scan [--first ADDR] [--last ADDR] [--read|--quick] [-y] [--json] [options]\n"
    "Probes every 7-bit address from --first to --last (default @I2C_ADDRESSES@) once and\n"
    "prints which answer, as i2cdetect does: the address where a device\n"
    "acknowledged, -- where none did, UU where a kernel driver holds it (--bus).\n"
    "Unless --read or --quick, the probe is a quick write (the address alone) at\n"
    "@QUICK_PROBES@, and a one-byte read at @READ_PROBES@,\n"
    "where EEPROMs and the like could take a write as a command. An adapter that\n"
    "cannot make one kind gets the other. Says which probes it will use and asks\n"
    "first; standard input must then be a terminal.\n"
    "  --first ADDR, --last ADDR   the first and last address to probe\n"
    "  --read, -r    one-byte reads everywhere\n"
    "  --quick, -q   quick writes everywhere (may change an EEPROM's state)\n"
    "  -y, --yes     scan without asking\n"
    "  --json        one JSON object instead: {\"port\": \"378\" (or \"bus\": \"1\"),\n"
    "                \"addresses\": [{\"address\": 104, \"state\": \"present\"}, ...]},\n"
    "                every address probed, state present, absent or busy\n"
    "Exit 0 after a scan, whether or not anything answered; 2 when the bus fails\n"
    "(held low, a port request refused).\n";

int RunScan(const CommonOptions& options, const Arguments& args) {
  ScanArguments scan;
  bool helped = false;
  if (const int taken = TakeArguments(args, scan, helped); taken != kExitOk || helped) return taken;

  char range[16];
  std::snprintf(range, sizeof range, "0x%02x-0x%02x", scan.plan.first, scan.plan.last);
  // The statement names the range, the bus and the kind of probe, since the probe itself can
  // disturb a device. It is built from the checked plan, so it says what will really be sent.
  const std::string statement = "I will probe the addresses " + std::string(range) + " on " + BusText(options) +
                                " with " + scan.plan.Text() + ". A device that does not expect a probe may misbehave.";
  // Comes before the Bus object, so a refusal leaves the port unopened and no address probed.
  if (const int confirmed = Confirm(statement, scan.assumeYes, "scan", "nothing probed"); confirmed != kExitOk) {
    return confirmed;
  }

  Bus bus(options);
  if (const int opened = bus.Open(); opened != kExitOk) return opened;
  const BusHandle handle = bus.Settings().Handle();
  WirelinkTransferOptions transferOptions;
  WirelinkTransferOptionsInit(&transferOptions);
  transferOptions.pauseAfterStopUs = 0;  // the bus-free time alone between probes
  // Sends one probe as a transfer of a single message. The byte is local to each call and outlives
  // the transfer that may use it. The options are captured by reference and the handle comes from
  // bus, so both must stay alive until ScanAddresses returns.
  const auto probe = [handle, &transferOptions](unsigned address, chipops::ProbeKind kind, WirelinkFailure& failure) {
    uint8_t byte = 0;
    const WirelinkMessage message = chipops::ProbeMessage(address, kind, &byte);
    return WirelinkTransfer(handle, &message, 1, &transferOptions, &failure);
  };
  // The progress line rewrites itself with carriage returns, which would only clutter a log, so it
  // is shown only when stderr is a terminal.
  const bool progress = isatty(STDERR_FILENO) == 1;
  // Both ends are probed, hence the plus one: 0x10 to 0x12 makes 3, and address 0x11 is then shown
  // as 2 of 3.
  const unsigned count = scan.plan.last - scan.plan.first + 1;
  const auto tell = [&scan, count](unsigned address) {
    std::fprintf(stderr, "\rprobing 0x%02x (%u of %u)", address, address - scan.plan.first + 1, count);
  };
  const chipops::ScanResult result =
      chipops::ScanAddresses(scan.plan, probe, progress ? chipops::ScanProgress(tell) : nullptr);
  // Blanks out the progress line and returns to column 0 so that the next message starts clean.
  // The longest progress text, with three-digit counts, has 25 characters, so 30 blanks cover it.
  if (progress) std::fprintf(stderr, "\r%*s\r", 30, "");

  // A replaced probe kind is worth telling, as the user agreed to the other one. The note goes to
  // stderr, which leaves stdout to the table or the JSON object.
  if (result.quickAsRead) {
    std::fprintf(stderr, "Note: %s cannot make a quick write, so one-byte reads were used instead\n",
                 chipops::ShownText(BusText(options)).c_str());
  }
  if (result.readAsQuick) {
    std::fprintf(stderr, "Note: %s cannot make a one-byte read, so quick writes were used instead\n",
                 chipops::ShownText(BusText(options)).c_str());
  }
  // A scan cut short prints no table and no address list, as the addresses after stoppedAt have no
  // answer. The failure is noted first because Fail takes its JSON details from the last one
  // noted.
  if (result.stopped) {
    NoteLibraryFailure(result.failure);
    return Fail(kExitBus, "scanning %s failed at 0x%02x: %s", BusText(options).c_str(), result.stoppedAt,
                FailureText(result.failure).c_str());
  }
  if (scan.json) {
    PrintJson(options, result);
  } else {
    // The table is printed as ScanTable returns it, with fputs, so no character in it is read as a
    // format.
    std::fputs(chipops::ScanTable(result).c_str(), stdout);
  }
  return kExitOk;
}

}  // namespace horalux
