// horalux selftest: checks the port, the bus lines and the device with what
// the library's calls let one see from outside:
//
//   1. the port opens;
//   2. each sub-address is probed with a one-byte read (Probe.h): the master
//      drives SDA and SCL through a START, an address byte and a STOP, and
//      samples SDA for the acknowledge and the data bits;
//   3. registers 0-69 are read twice at the chosen sub-address: the control
//      register and the RAM must read the same both times;
//   4. the last RAM byte is written back with the value it holds: the device
//      must acknowledge the write, and nothing on it changes.
//
// The library gives no raw access to the lines, so the lines are judged by
// what transfers see. The library clocks a held SDA free before every
// transaction and fails the transfer when it stays low; when no sub-address
// answers, the cause the library names (FailureCause.h) tells a bus held low
// from an absent device (or SDA held high, which looks the same: nobody
// acknowledges) and from a port that fails its requests. SCL cannot be read
// back through the adapter.
#include <cctype>
#include <cstdio>

#include "Bus.h"
#include "Commands.h"
#include "FailureCause.h"
#include "Probe.h"
#include "uDevice.h"

namespace horalux {

const char kSelftestHelp[] =
    "Usage: horalux selftest [options]\n"
    "Opens the port, probes every sub-address, reads all registers twice and\n"
    "writes the last RAM byte back with its own value, then names what it\n"
    "found: \"OK\", \"no sub-address answers\" with the cause the library names\n"
    "(nobody acknowledged the address, SDA held low, or port requests fail),\n"
    "\"no device answers at 0xD0\", reads that disagree, or a device that refuses\n"
    "writes.\n"
    "Exit 0 for OK, 2 for a bus or device fault, 3 when the port cannot be opened.\n";

int RunSelftest(const CommonOptions& options, const Arguments& args) {
  for (const std::string& arg : args) {
    if (arg == "--help" || arg == "-h") return PrintCommandHelp(kSelftestHelp);
    return UnknownArgument("selftest", arg);
  }

  Bus bus(options);
  if (const int opened = bus.Open(); opened != kExitOk) return opened;
  std::string where = BusText(options);
  where[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(where[0])));
  std::printf("%s: opened\n", where.c_str());

  const chipops::ProbeResult probe = chipops::ProbeSubAddresses(Bus::Library(), bus.Settings().Handle());
  const int answering = probe.Answering();
  std::string answers;
  for (int sub = 0; sub < chipops::kSubAddressCount; ++sub) {
    if (probe.Answers(sub)) {
      char address[8];
      std::snprintf(address, sizeof address, " 0x%02X", BusAddress(sub));
      answers += address;
    }
  }
  std::printf("Sub-addresses answering:%s\n", answering == 0 ? " none" : answers.c_str());
  std::fflush(stdout);

  udevice::RegisterImage first{};
  const int32_t read = bus.ReadWithRetries(0, first.data(), udevice::RegisterCount);
  if (read != WIRELINK_SUCCESS && answering == 0) {
    const WirelinkCause cause = FailureCause(bus, options.sub);
    if (cause == WIRELINK_CAUSE_NONE) {  // the cause did not show again
      return Fail(kExitBus, "no sub-address answers on %s: %s", BusText(options).c_str(), ResultText(read).c_str());
    }
    return Fail(
        kExitBus, "no sub-address answers on %s: %s (code %d)%s", BusText(options).c_str(), WirelinkCauseText(cause),
        static_cast<int>(read),
        cause == WIRELINK_CAUSE_ADDRESS_NOT_ACKNOWLEDGED ? "; is a device connected, powered, on this port?" : "");
  }
  if (read != WIRELINK_SUCCESS) {
    return Fail(kExitBus, "no device answers at 0x%02X on %s: %s%s", BusAddress(options.sub), BusText(options).c_str(),
                ResultText(read).c_str(), answering > 0 ? "; see the sub-addresses that answer above" : "");
  }

  udevice::RegisterImage second{};
  const int32_t reread = bus.ReadWithRetries(0, second.data(), udevice::RegisterCount);
  if (reread != WIRELINK_SUCCESS) return bus.ReadFailed("reading registers 0-69 a second time", reread);
  for (int reg = udevice::LastClockReg; reg <= udevice::RamLast; ++reg) {
    if (first[reg] != second[reg]) {
      return Fail(kExitBus, "two reads disagree at register 0x%02X (0x%02X, then 0x%02X): the data line is unreliable",
                  reg, first[reg], second[reg]);
    }
  }
  std::printf("Registers 0-69: read twice, control and RAM agree\n");
  std::fflush(stdout);

  const int32_t sent = bus.SendByte(udevice::RamLast, second[udevice::RamLast]);
  if (sent != WIRELINK_SUCCESS) {
    return Fail(kExitBus,
                "%s refuses writes: rewriting register 0x%02X with its own value 0x%02X was not "
                "acknowledged: %s",
                bus.Device().c_str(), udevice::RamLast, second[udevice::RamLast], ResultText(sent).c_str());
  }
  std::printf("Register 0x%02X: written back with its own value, acknowledged\n", udevice::RamLast);
  std::printf("OK\n");
  return kExitOk;
}

}  // namespace horalux
