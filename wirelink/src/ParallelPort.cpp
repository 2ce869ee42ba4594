/*
 * Opens one parallel port and turns its register reads and writes into requests to a shared driver
 * or to direct port instructions. Open picks the driver state for the options' kind, installs a
 * driver if that state has none, attaches the base, takes a count and then probes the direction
 * bit. The register methods add their offset and go through PortRead or PortWrite, which take
 * DriverLock for each driver request. The destructor gives back what Open recorded in attached and
 * counted.
 */
#include "ParallelPort.h"

#include <cstdio>
#include <string>

#include "CallFailure.h"
#include "DebugLog.h"
#include "DriverState.h"

namespace wirelink {

namespace {

std::string BaseText(uint16_t base) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(base));
  return text;
}

}  // namespace

ParallelPort::~ParallelPort() {
  if (driver == nullptr) return;
  MutexGuard guard(DriverLock());
  // Detaching comes first, while the handle is still there; dropping the last count below removes
  // the driver.
  if (attached && driver->DriverHandle) {
    driver->DriverHandle->Detach(base);
  }
  if (counted && useDriver && driver->DriverHandle) {
    driver->DriverRefCount -= 1;
    if (driver->DriverRefCount <= 0) {
      RemoveDriver(kDriverName);
    }
  }
}

// Installs and opens the driver for the first port of the process. On failure
// the process-wide state is left as if nothing had been installed.
int32_t ParallelPort::InstallProcessDriver(const discovery::LinkOptions& options) {
  // Open calls this with DriverLock already held, so nothing here may take that lock again.
  std::string path;
  if (!PlatformDriverService().DriverPath(path)) {
    NoteFailure(WIRELINK_CAUSE_OPEN_FAILED, 0, "the port driver's path cannot be worked out");
    return kPortRequestFailed;
  }
  RemoveDriver(kDriverName);  // clear away a driver left from before
  if (!InstallDriver(kDriverName, path, options, driver->DriverHandle)) {
    NoteFailure(WIRELINK_CAUSE_OPEN_FAILED, 0, "the port driver could not be installed or opened");
    driver->DriverRefCount = 0;
    driver->DriverHandle.reset();
    RemoveDriver(kDriverName);
    return kPortUnavailable;
  }
  return kPortOk;
}

int32_t ParallelPort::Open(uint16_t newBase, const discovery::LinkOptions& options) {
  base = newBase;
  useDriver = PlatformDriverService().UsesDriver();
  MutexGuard guard(DriverLock());
  driver = &ProcessDriver(PlatformDriverService().DriverKind(options));

  if (!driver->DriverHandle && useDriver) {
    const int32_t installed = InstallProcessDriver(options);
    if (installed != kPortOk) {
      return installed;
    }
  }
  if (useDriver) {
    if (!driver->DriverHandle->Attach(base)) {
      NoteFailure(WIRELINK_CAUSE_NO_SUCH_PORT, 0, "no parallel port can be opened at " + BaseText(base));
      return kPortUnavailable;
    }
    attached = true;
  }

  driver->DriverRefCount += 1;
  counted = true;
  // The lock must be let go before the probe: ReadControl and WriteControl reach PortRead and
  // PortWrite, which take DriverLock themselves, and a std::mutex locked twice by one thread would
  // hang.
  guard.Unlock();

  uint8_t control = 0;
  const int32_t read = ReadControl(control);
  // A failure here returns with attached and counted already set, so the destructor still releases
  // the port.
  if (read != kPortOk) {
    return read;
  }
  // Direction probe: a bidirectional port keeps the direction bit written.
  WriteControl(control | kControlDirectionBit);
  // If this second read fails, bidirectional stays false; the control value read at the start is
  // written back either way.
  uint8_t probed = 0;
  if (ReadControl(probed) == kPortOk) {
    bidirectional = (probed & kControlDirectionBit) != 0;
  }
  WriteControl(control);
  return kPortOk;
}

int32_t ParallelPort::ReadData(uint8_t& value) {
  if (base == 0) return kPortNotOpen;
  return PortRead(base + kDataOffset, value);
}

int32_t ParallelPort::WriteData(uint8_t value) {
  if (base == 0) return kPortNotOpen;
  return PortWrite(base + kDataOffset, value);
}

int32_t ParallelPort::ReadStatus(uint8_t& value) {
  if (base == 0) return kPortNotOpen;
  return PortRead(base + kStatusOffset, value);
}

int32_t ParallelPort::ReadControl(uint8_t& value) {
  if (base == 0) return kPortNotOpen;
  uint8_t raw = 0;
  const int32_t result = PortRead(base + kControlOffset, raw);
  if (result == kPortOk) {
    // For example, raw 0xCC becomes 0xC7 after the inversion and 0x07 after the mask; WriteControl
    // turns 0x07 back into 0x0C, so the top two bits are not carried over.
    value = static_cast<uint8_t>((raw ^ kControlInvertedBits) & kControlMask);
  }
  return result;
}

int32_t ParallelPort::WriteControl(uint8_t value) {
  if (base == 0) return kPortNotOpen;
  return PortWrite(base + kControlOffset, static_cast<uint8_t>((value ^ kControlInvertedBits) & kControlMask));
}

int32_t ParallelPort::PortWrite(uint16_t port, uint8_t value) {
  if (!useDriver) {
    return PlatformDriverService().DirectWrite(port, value) ? kPortOk : kPortRequestFailed;
  }
  MutexGuard guard(DriverLock());
  if (driver == nullptr || !driver->DriverHandle) {
    return kPortOk;
  }
  return driver->DriverHandle->Write(port, value) ? kPortOk : kPortRequestFailed;
}

int32_t ParallelPort::PortRead(uint16_t port, uint8_t& value) {
  if (!useDriver) {
    // The byte goes into a local first, so a failed access leaves the caller's value as it was.
    uint8_t direct = 0;
    if (!PlatformDriverService().DirectRead(port, direct)) {
      return kPortRequestFailed;
    }
    value = direct;
    return kPortOk;
  }
  MutexGuard guard(DriverLock());
  if (driver == nullptr || !driver->DriverHandle) {
    return kPortOk;
  }
  uint8_t read = 0;
  if (!driver->DriverHandle->Read(port, read)) {
    return kPortRequestFailed;
  }
  value = read;
  return kPortOk;
}

}  // namespace wirelink
