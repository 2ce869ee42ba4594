// The /init of a virtual machine that boots Debian's kernel with two emulated
// ISA parallel ports. parport_pc is given them out of address order (0x378
// then 0x278), so 0x278 becomes parport1. The ppdev back-end, the port layer
// and the exports then run against the real ppdev, and what they do is
// compared with the port registers as the processor reads them, past every
// driver.
//
// QEMU's port lets no device drive the status lines, so no I2C conversation
// happens on it; that is the simulated bench's part. The i2c-dev back-end then
// talks to i2c-stub's chip on an SMBus-only adapter (I2cDevOnKernel.cpp).
//
// One line per check, then "N passed, M failed", then the machine powers off.
#include <fcntl.h>
#include <linux/ppdev.h>
#include <malloc.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "GuestMachine.h"
#include "I2cDevOnKernel.h"
#include "ParallelPort.h"
#include "backends/PpdevDriver.h"
#include "backends/PpdevSystem.h"
#include "wirelink.h"

namespace wirelink::vmtest {
namespace {

constexpr uint16_t kFirst = 0x378;   // declared first: parport0
constexpr uint16_t kSecond = 0x278;  // declared second: parport1
constexpr uint16_t kAbsent = 0x3BC;  // no port there
constexpr uint16_t kStatus = 1;
constexpr uint16_t kControl = 2;
// The control bits ppdev drives: the four lines and the direction. Bit 4
// (interrupt enable) belongs to the kernel, bits 6 and 7 read as 1 here.
constexpr int kControlLinesAndDirection = 0x2F;
// The checks take a few seconds; a claim that never comes blocks for ever.
constexpr int kChecksTimeoutS = 30;
const char* const kParportProc = "/proc/sys/dev/parport/";
// Open/close cycles: of the port layer, which does with the kernel all that
// Initialize does, and of the exports, each of which also calibrates the
// delay (seconds in an emulated machine).
constexpr int kPortCycles = 100;
constexpr int kExportCycles = 3;

std::string Hex(int value) {
  if (value < 0) return "a failed read";
  char text[16];
  std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned>(value));
  return text;
}

std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// Tabs shown as "\t", as in the kernel's "888\t1912".
std::string Visible(std::string text) {
  for (size_t tab = text.find('\t'); tab != std::string::npos; tab = text.find('\t', tab)) {
    text.replace(tab, 1, "\\t");
  }
  return text;
}

class Report {
 public:
  void Check(bool ok, const std::string& what, const std::string& detail = {}) {
    ++(ok ? passed : failed);
    std::printf("%s: %s%s%s\n", ok ? "ok" : "FAIL", what.c_str(), ok || detail.empty() ? "" : " -- got ",
                ok ? "" : detail.c_str());
  }
  void CheckByte(int actual, int expected, const std::string& what) { Check(actual == expected, what, Hex(actual)); }
  void CheckCode(int32_t actual, int32_t expected, const std::string& what) {
    Check(actual == expected, what, std::to_string(actual));
  }
  void CheckText(const std::string& actual, const std::string& expected, const std::string& what) {
    Check(actual == expected, what, "'" + actual + "'");
  }
  void Finish() const { std::printf("%d passed, %d failed\n", passed.load(), failed.load()); }

 private:
  std::atomic<int> passed{0};
  std::atomic<int> failed{0};
};

// Reports a step that never returns as a failure and powers off.
void StartWatchdog(Report& report) {
  std::thread([&report] {
    std::this_thread::sleep_for(std::chrono::seconds(kChecksTimeoutS));
    report.Check(false, "the checks end within " + std::to_string(kChecksTimeoutS) + " s");
    report.Finish();
    PowerOff();
  }).detach();
}

// The byte a register read gave, or -1 when the read failed.
int ReadWith(ParallelPort& port, int32_t (ParallelPort::*read)(uint8_t&)) {
  uint8_t value = 0;
  return (port.*read)(value) == kPortOk ? value : -1;
}

std::string PortEntry(int number, const std::string& name) {
  return kParportProc + ("parport" + std::to_string(number)) + "/" + name;
}

// The device that holds the port's claim, "none" when nobody does.
std::string ActiveDevice(int number) { return FirstLine(ReadFile(PortEntry(number, "devices/active"))); }

// How many file descriptors of this process are open on device.
int OpenCount(const std::string& device) {
  int count = 0;
  for (const std::string& fd : LinuxPpdevSystem().ListFolder("/proc/self/fd")) {
    char target[64];
    const ssize_t length = readlink(("/proc/self/fd/" + fd).c_str(), target, sizeof target);
    count += length > 0 && std::string(target, static_cast<size_t>(length)) == device;
  }
  return count;
}

bool BootPorts(Report& report) {
  std::string error;
  report.Check(LoadModule("/modules/parport.ko", "", error), "parport loads", error);
  report.Check(LoadModule("/modules/parport_pc.ko", "io=0x378,0x278 irq=none,none", error),
               "parport_pc loads with io=0x378,0x278", error);
  report.Check(LoadModule("/modules/ppdev.ko", "", error), "ppdev loads", error);
  const bool nodes = WaitForPath("/dev/parport0", 5000) && WaitForPath("/dev/parport1", 5000);
  report.Check(nodes, "/dev/parport0 and /dev/parport1 appear");
  report.Check(AllowPortReads(kSecond, 3) && AllowPortReads(kFirst, 3), "the test reads the port registers directly");
  for (int number = 0; number < 2; ++number) {
    std::printf("info: parport%d base-addr '%s' modes '%s'\n", number,
                Visible(FirstLine(ReadFile(PortEntry(number, "base-addr")))).c_str(),
                FirstLine(ReadFile(PortEntry(number, "modes"))).c_str());
  }
  return nodes;
}

void Lookup(Report& report) {
  PpdevDriver driver(std::make_shared<LinuxPpdevSystem>());
  report.CheckText(driver.FindDevice(kFirst), "/dev/parport0", "0x378 is found as /dev/parport0");
  report.CheckText(driver.FindDevice(kSecond), "/dev/parport1", "0x278 is found as /dev/parport1, after 0x378");
  report.CheckText(driver.FindDevice(kAbsent), "", "0x3BC has no device");
  BusHandle handle = &handle;
  const int32_t code = Initialize(kAbsent, &handle);
  report.Check(code == WIRELINK_PORT_UNAVAILABLE && handle == nullptr, "Initialize(0x3BC) gives -3 and no handle",
               std::to_string(code));
}

void Registers(Report& report) {
  {
    ParallelPort first;
    report.CheckCode(first.Open(kFirst), kPortOk, "ParallelPort opens 0x378");
    report.CheckText(ActiveDevice(0), "ppdev0", "and holds parport0's claim");

    first.WriteData(0xA5);
    report.CheckByte(ReadIoPort(kFirst), 0xA5, "WriteData(0xA5) puts 0xA5 on 0x378's data lines");
    report.CheckByte(ReadWith(first, &ParallelPort::ReadData), 0xA5, "ReadData reads 0xA5 back");
    const int status = ReadIoPort(kFirst + kStatus);
    report.CheckByte(ReadWith(first, &ParallelPort::ReadStatus), status,
                     "ReadStatus gives the raw status register (" + Hex(status) + ")");

    first.WriteControl(0x04);
    report.CheckByte(ReadIoPort(kFirst + kControl) & kControlLinesAndDirection, 0x0F,
                     "WriteControl(0x04) sets the port's control register to 0x0F");
    report.CheckByte(ReadWith(first, &ParallelPort::ReadControl), 0x04, "ReadControl gives 0x04 back from the kernel");

    ParallelPort second;
    report.CheckCode(second.Open(kSecond), kPortOk, "ParallelPort opens 0x278");
    second.WriteData(0x5A);
    report.CheckByte(ReadIoPort(kSecond), 0x5A, "WriteData(0x5A) on 0x278 reaches 0x278's data lines");
    report.CheckByte(ReadIoPort(kFirst), 0xA5, "and leaves 0x378's alone");

    first.WriteControl(0x05);  // raw 0x0E: no strobe
    ParallelPort probing;
    report.CheckCode(probing.Open(kFirst), kPortOk, "a second ParallelPort on 0x378 opens and probes the direction");
    report.CheckByte(ReadIoPort(kFirst + kControl) & kControlLinesAndDirection, 0x0E,
                     "the probe leaves the port forward and its control bits as they were (0x0E)");
    report.CheckByte(ReadWith(first, &ParallelPort::ReadData), 0xA5, "the data lines drive again: ReadData gives 0xA5");
    const std::string modes = FirstLine(ReadFile(PortEntry(0, "modes")));
    report.Check(probing.IsBidirectional() == (modes.find("TRISTATE") != std::string::npos),
                 "the probe agrees with the kernel on bidirectional (modes " + modes + ")",
                 probing.IsBidirectional() ? "bidirectional" : "not bidirectional");
  }
  report.CheckText(ActiveDevice(0) + " " + ActiveDevice(1), "none none", "closing the ports releases both claims");
}

void Exports(Report& report) {
  {
    ParallelPort port;
    port.Open(kFirst);
    port.WriteData(0xF2);  // SCL high, SDA low, other bits 0xF0
  }
  BusHandle one = nullptr;
  BusHandle two = nullptr;
  report.CheckCode(Initialize(kFirst, &one), WIRELINK_SUCCESS, "Initialize(0x378) gives 0");
  report.CheckCode(Initialize(kFirst, &two), WIRELINK_SUCCESS, "a second Initialize(0x378) gives 0");
  report.CheckCode(OpenCount("/dev/parport0"), 1, "the two connections share one open of /dev/parport0");
  UnInitialize(&one);
  report.CheckText(ActiveDevice(0), "ppdev0", "after the first UnInitialize parport0 stays claimed");
  UnInitialize(&two);
  report.CheckText(ActiveDevice(0) + " " + std::to_string(OpenCount("/dev/parport0")), "none 0",
                   "after the second nothing claims parport0 or keeps it open");
  report.CheckByte(ReadIoPort(kFirst), 0xF1, "the data lines stay as the engine left them: SDA high, SCL low (0xF1)");
}

// Opening and closing over and over leaves nothing behind: no descriptor, no
// heap memory, no claim.
void Cycles(Report& report) {
  const auto descriptors = [] { return static_cast<int>(LinuxPpdevSystem().ListFolder("/proc/self/fd").size()); };
  const int descriptorsBefore = descriptors();
  const std::string residentBefore = FirstLine(ReadFile("/proc/self/statm"));
  const size_t heapBefore = mallinfo2().uordblks;  // after every allocation of the measuring
  bool opened = true;
  for (int i = 0; i < kPortCycles && opened; ++i) {
    ParallelPort port;
    opened = port.Open(kFirst) == kPortOk;
  }
  for (int i = 0; i < kExportCycles && opened; ++i) {
    BusHandle handle = nullptr;
    opened = Initialize(kFirst, &handle) == WIRELINK_SUCCESS;
    UnInitialize(&handle);
  }
  report.Check(opened, std::to_string(kPortCycles) + " port opens and closes and " + std::to_string(kExportCycles) +
                           " Initialize/UnInitialize cycles on 0x378 succeed");
  report.CheckCode(descriptors(), descriptorsBefore, "after the cycles as many descriptors are open as before");
  report.CheckCode(static_cast<int32_t>(mallinfo2().uordblks - heapBefore), 0,
                   "after the cycles the heap holds as many bytes as before");
  std::printf("info: pages (size, resident, shared, ...) before '%s', after '%s'\n", residentBefore.c_str(),
              FirstLine(ReadFile("/proc/self/statm")).c_str());
  report.CheckText(ActiveDevice(0) + " " + std::to_string(OpenCount("/dev/parport0")), "none 0",
                   "after the cycles nothing claims parport0 or keeps it open");
}

// Another program's open of the device is a device of its own to the kernel,
// whose claim waits while someone else holds the port.
void HeldElsewhere(Report& report) {
  const int other = open("/dev/parport0", O_RDWR | O_CLOEXEC);
  report.Check(other >= 0 && ioctl(other, PPCLAIM) == 0, "another program claims /dev/parport0 at once");
  BusHandle refused = nullptr;
  report.CheckCode(Initialize(kFirst, &refused), WIRELINK_PORT_UNAVAILABLE,
                   "while it holds the port Initialize(0x378) gives -3 without waiting");
  UnInitialize(&refused);
  ioctl(other, PPRELEASE);
  close(other);
  BusHandle later = nullptr;
  report.CheckCode(Initialize(kFirst, &later), WIRELINK_SUCCESS, "once it lets go, Initialize(0x378) gives 0");
  UnInitialize(&later);
}

}  // namespace
}  // namespace wirelink::vmtest

int main() {
  using namespace wirelink::vmtest;
  std::string error;
  const bool prepared = PrepareMachine(error);
  Report report;
  report.Check(prepared, "proc, sysfs and devtmpfs mounted", error);
  StartWatchdog(report);
  if (prepared && BootPorts(report)) {
    Lookup(report);
    Registers(report);
    Exports(report);
    HeldElsewhere(report);
    Cycles(report);
  }
  if (prepared) {
    I2cDevChecks(
        [&report](bool ok, const std::string& what, const std::string& detail) { report.Check(ok, what, detail); });
  }
  report.Finish();
  PowerOff();
}
