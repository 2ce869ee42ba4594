// horalux selftest: checks the port, the bus lines and the device with what
// the library's calls let one see from outside:
//
//   1. the port opens;
//   2. each sub-address is probed with a one-byte read (Probe.h): the master
//      drives SDA and SCL through a START, an address byte and a STOP, and
//      samples SDA for the acknowledge and the data bits;
//   3. registers 0-69 are read kReads times at the chosen sub-address, each
//      read with the usual retries: every read must go through at its first
//      attempt (a bus or device that fails transfers now and then is a fault
//      the retries of the other commands hide), and the control register and
//      the RAM must read the same every time;
//   4. the last RAM byte is written back with the value it holds: the device
//      must acknowledge the write, and nothing on it changes.
//
// The library gives no raw access to the lines, so the lines are judged by
// what transfers see. The library clocks a held SDA free before every
// transaction and fails the transfer when it stays low; when no sub-address
// answers, the cause the library gives tells SDA held low
// from an absent device and from a port that fails its requests. SCL cannot
// be read back through the parallel-port adapter: a held SCL (like SDA held
// high) leaves every address unacknowledged, as an absent device does.
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "Bus.h"
#include "Commands.h"
#include "DumpRecord.h"
#include "Probe.h"
#include "ShownText.h"
#include "uDevice.h"

namespace horalux {
namespace {

constexpr int kReads = 5;

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  char text[1024];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  return text;
}

// What the checks found, printed as text as they go or as one JSON object
// at the end. A check not reached stays null in the JSON.
class Selftest {
 public:
  Selftest(const CommonOptions& options, bool json) : options_(options), json_(json) {}

  int Run();

 private:
  // A line of the text report (nothing with --json).
  void Say(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Reports the fault on stderr (and in the JSON); returns code.
  int Finish(int code, const std::string& problem);
  int ReadsAndCompare(Bus& bus, int answering);

  const CommonOptions& options_;
  const bool json_;
  std::string answering_ = "null";  // JSON array of the answering addresses
  std::vector<int> attempts_;
  const char* agree_ = "null";
  const char* writeAcknowledged_ = "null";
};

void Selftest::Say(const char* format, ...) {
  if (json_) return;
  va_list arguments;
  va_start(arguments, format);
  std::vprintf(format, arguments);
  va_end(arguments);
  FlushOutput();
}

int Selftest::Finish(int code, const std::string& problem) {
  if (json_) {
    std::string attempts = "[";
    for (size_t i = 0; i < attempts_.size(); ++i) attempts += (i == 0 ? "" : ",") + std::to_string(attempts_[i]);
    std::printf(
        "{%s,\"sub\":%d,\"address\":\"0x%02X\",\"answering\":%s,\"attempts\":%s],\"reads_agree\":%s,"
        "\"write_acknowledged\":%s,\"ok\":%s,\"problem\":%s}\n",
        BusJson(options_).c_str(), options_.sub, BusAddress(options_.sub), answering_.c_str(), attempts.c_str(), agree_,
        writeAcknowledged_, code == kExitOk ? "true" : "false",
        problem.empty() ? "null" : chipops::JsonText(problem).c_str());
    FlushOutput();
  } else if (code == kExitOk) {
    Say("OK\n");
  }
  JsonErrors(false);  // the object above says it
  if (code != kExitOk) Fail(code, "%s", problem.c_str());
  return code;
}

int Selftest::ReadsAndCompare(Bus& bus, int answering) {
  udevice::RegisterImage first{};
  for (int read = 0; read < kReads; ++read) {
    udevice::RegisterImage image{};
    const int32_t result = bus.ReadWithRetries(0, image.data(), udevice::RegisterCount);
    attempts_.push_back(bus.LastAttempts());
    if (result != WIRELINK_SUCCESS && read == 0 && answering == 0) {
      const WirelinkCause cause = static_cast<WirelinkCause>(bus.LastFailure().cause);
      const std::string where = BusText(options_);
      if (cause == WIRELINK_CAUSE_BUS_HELD_LOW) {
        return Finish(kExitBus, Format("SDA is held low on %s, so no sub-address can answer: %s", where.c_str(),
                                       bus.CauseText().c_str()));
      }
      const bool unanswered = cause == WIRELINK_CAUSE_ADDRESS_NOT_ACKNOWLEDGED;
      const bool parallelPort = LinkOf(options_).ChosenBackend()->parallelPort;
      return Finish(
          kExitBus,
          Format("no sub-address answers on %s: %s%s%s", where.c_str(), bus.CauseText().c_str(),
                 unanswered ? "; is a device connected, powered, on this port?" : "",
                 unanswered && parallelPort ? " (SCL held low looks the same: the adapter cannot read SCL back)" : ""));
    }
    if (result != WIRELINK_SUCCESS && read == 0) {
      return Finish(kExitBus, Format("no device answers at 0x%02X on %s: %s%s", BusAddress(options_.sub),
                                     BusText(options_).c_str(), bus.CauseText().c_str(),
                                     answering > 0 && !json_ ? "; see the sub-addresses that answer above" : ""));
    }
    if (result != WIRELINK_SUCCESS) {
      return Finish(kExitBus, Format("read %d of %d of registers 0-69 failed: no answer from %s after %d attempt%s: %s",
                                     read + 1, kReads, bus.Device().c_str(), bus.LastAttempts(),
                                     bus.LastAttempts() == 1 ? "" : "s", bus.CauseText().c_str()));
    }
    if (read == 0) {
      first = image;
      continue;
    }
    for (int reg = udevice::LastClockReg; reg <= udevice::RamLast; ++reg) {
      if (first[reg] != image[reg]) {
        agree_ = "false";
        return Finish(kExitBus,
                      Format("read %d of registers 0-69 disagrees with the first at register 0x%02X (0x%02X, then "
                             "0x%02X): the data line is unreliable",
                             read + 1, reg, first[reg], image[reg]));
      }
    }
  }
  agree_ = "true";

  std::string attempts;
  int retried = 0;
  for (const int count : attempts_) {
    attempts += " " + std::to_string(count);
    retried += count > 1 ? 1 : 0;
  }
  Say("Registers 0-69: read %d times, attempts each:%s\n", kReads, attempts.c_str());
  if (retried > 0) {
    return Finish(kExitBus, Format("%d of %d reads of registers 0-69 needed more than one attempt (attempts:%s): the "
                                   "bus or the device fails transfers now and then, which the retries of the other "
                                   "commands hide; check the wiring, the pull-ups and the supply",
                                   retried, kReads, attempts.c_str()));
  }
  Say("Registers 0-69: control and RAM agree in all %d reads\n", kReads);

  const uint8_t last = first[udevice::RamLast];
  const int32_t sent = bus.SendByte(udevice::RamLast, last);
  if (sent != WIRELINK_SUCCESS) {
    writeAcknowledged_ = "false";
    // Only a refused data byte is the device refusing the write; an address
    // nobody acknowledged, a held bus or a failed port request is said as
    // the library names it.
    if (bus.LastFailure().cause == WIRELINK_CAUSE_DATA_NOT_ACKNOWLEDGED) {
      return Finish(kExitBus, Format("%s refuses writes: rewriting register 0x%02X with its own value 0x%02X was not "
                                     "acknowledged: %s",
                                     bus.Device().c_str(), udevice::RamLast, last, bus.CauseText().c_str()));
    }
    return Finish(kExitBus, Format("rewriting register 0x%02X of %s with its own value 0x%02X failed: %s",
                                   udevice::RamLast, bus.Device().c_str(), last, bus.CauseText().c_str()));
  }
  writeAcknowledged_ = "true";
  Say("Register 0x%02X: written back with its own value, acknowledged\n", udevice::RamLast);
  return Finish(kExitOk, "");
}

int Selftest::Run() {
  Bus bus(options_);
  if (const int opened = bus.Open(); opened != kExitOk) return opened;
  std::string where = chipops::ShownText(BusText(options_));
  where[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(where[0])));
  Say("%s: opened\n", where.c_str());

  const chipops::ProbeResult probe = chipops::ProbeSubAddresses(Bus::Library(), bus.Settings().Handle());
  std::string answers;
  answering_ = "[";
  for (int sub = 0; sub < chipops::kSubAddressCount; ++sub) {
    if (probe.Answers(sub)) {
      answers += Format(" 0x%02X", BusAddress(sub));
      answering_ += Format("%s\"0x%02X\"", answering_.size() > 1 ? "," : "", BusAddress(sub));
    }
  }
  answering_ += "]";
  Say("Sub-addresses answering:%s\n", answers.empty() ? " none" : answers.c_str());
  return ReadsAndCompare(bus, probe.Answering());
}

}  // namespace

const char kSelftestHelp[] =
    "Usage: horalux selftest [--json] [options]\n"
    "Opens the port, probes every sub-address, reads all registers 5 times and\n"
    "writes the last RAM byte back with its own value, then names what it\n"
    "found: \"OK\", \"no sub-address answers\" with the cause the library names\n"
    "(nobody acknowledged the address, SDA held low, or port requests fail),\n"
    "\"no device answers at 0xD0\", reads that needed more than one attempt\n"
    "(it prints the attempts of each), reads that disagree, or a write-back\n"
    "that failed, with the library's cause (a device that refuses the byte,\n"
    "or an address nobody acknowledged). A held SCL cannot be told from an\n"
    "absent device: the adapter does not read SCL back.\n"
    "  --json   one JSON object instead: {\"port\", \"sub\", \"address\",\n"
    "           \"answering\", \"attempts\", \"reads_agree\", \"write_acknowledged\",\n"
    "           \"ok\", \"problem\"}\n"
    "Exit 0 for OK, 2 for a bus or device fault (a read that needed a retry\n"
    "included), 3 when the port cannot be opened.\n";

int RunSelftest(const CommonOptions& options, const Arguments& args) {
  bool json = false;
  if (int exitCode = kExitOk; !TakeJsonOnly("selftest", kSelftestHelp, args, json, exitCode)) return exitCode;
  return Selftest(options, json).Run();
}

}  // namespace horalux
