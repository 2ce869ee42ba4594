// The eight exports. Each one checks its arguments, makes one engine call and
// turns the answer into a result code; no exception ever leaves them.
#include <cstdint>
#include <memory>
#include <new>

#include "DebugLog.h"
#include "DriverState.h"
#include "HandleTable.h"
#include "HoraluxHardware.h"
#include "OpenConnection.h"
#include "wirelink.h"
#include "wirelink_results.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

using wirelink::BusConnection;
using wirelink::Connections;
using wirelink::PortCall;

// A transfer's result. Every cause of a failure gives -1, the public code
// the callers know; the cause itself stays inside, but for the debug log,
// which names it (the line wirelink_results.h describes).
int32_t Transferred(const BusConnection& device, bool ok, const char* call, int32_t sub, int32_t reg) {
  if (ok) return WIRELINK_SUCCESS;
  const WirelinkCause cause = device.LastFailure();
  wirelink::DebugLog("%s at sub-address %d, register 0x%02X failed [%s]: %s", call, static_cast<int>(sub),
                     static_cast<unsigned>(reg), WirelinkCauseToken(cause), WirelinkCauseText(cause));
  return WIRELINK_NO_ACK;
}

// Every export body runs through this: a C++ exception (only out of memory
// can occur) becomes a failure code at the C boundary.
template <typename Body>
int32_t Guarded(Body body) noexcept {
  try {
    return body();
  } catch (...) {
    return WIRELINK_NO_ACK;
  }
}

// A transfer on a live handle, with its port's lock held for the whole call;
// -4 for anything that is not a live handle, or for a call back into the
// port from inside its own progress callback. The lock is taken before the
// handle is looked at again, so an UnInitialize that came first wins.
template <typename Body>
int32_t OnConnection(BusHandle handle, Body body) noexcept {
  return Guarded([&]() -> int32_t {
    if (handle == nullptr) return WIRELINK_BAD_ARGUMENT;
    PortCall call(Connections().LockOf(handle));
    if (!call.Held()) return WIRELINK_BAD_ARGUMENT;
    BusConnection* device = Connections().Find(handle);
    if (device == nullptr) return WIRELINK_BAD_ARGUMENT;
    return body(*device);
  });
}

#if !defined(_WIN32)
// The loader gives no thread notifications here: the driver-removal routine
// runs at load and at unload.
__attribute__((constructor)) void OnLibraryLoad() noexcept {
  try {
    wirelink::OnLoaderNotification(1);
  } catch (...) {
  }
}
__attribute__((destructor)) void OnLibraryUnload() noexcept {
  try {
    wirelink::OnLoaderNotification(0);
    Connections().ReleaseIfIdle();
  } catch (...) {
  }
}
#endif

}  // namespace

#if defined(_WIN32)
// The loader's notifications: process detach (0), process attach (1), thread
// attach (2) and thread detach (3) each clear away the driver service; loading
// never fails on its account.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  try {
    wirelink::OnLoaderNotification(reason);
  } catch (...) {
  }
  return TRUE;
}
#endif

extern "C" {

int32_t WIRELINK_CALL Initialize(uint32_t base, BusHandle* handleOut) {
  const uint16_t portBase = static_cast<uint16_t>(base & 0xFFFFu);
  if (handleOut == nullptr) {
    return WIRELINK_BAD_ARGUMENT;
  }
  *handleOut = nullptr;
  if (!HoraluxPortBaseUsable(portBase)) {
    wirelink::DebugLog("0x%X is no usable port base (0x%X-0x%X)", static_cast<unsigned>(portBase),
                       static_cast<unsigned>(HORALUX_PORT_BASE_FIRST), static_cast<unsigned>(HORALUX_PORT_BASE_LAST));
    return WIRELINK_BAD_ARGUMENT;
  }
  return Guarded([&]() -> int32_t {
    wirelink::PortLock lock = Connections().LockOfBase(portBase);
    PortCall call(lock);
    if (!call.Held()) return WIRELINK_BAD_ARGUMENT;
    std::unique_ptr<BusConnection> connection;
    const int32_t opened = wirelink::OpenConnection(portBase, connection);
    if (opened != WIRELINK_SUCCESS) {
      return opened;
    }
    BusHandle handle = Connections().Add(portBase, lock, std::move(connection));
    if (handle == nullptr) {
      wirelink::DebugLog("too many connections are open");
      return WIRELINK_PORT_UNAVAILABLE;
    }
    *handleOut = handle;
    return WIRELINK_SUCCESS;
  });
}

// The connection is closed under its port's lock, so a transfer of another
// thread on it ends first; a handle that is not live is only forgotten.
void WIRELINK_CALL UnInitialize(BusHandle* handleInOut) {
  if (handleInOut == nullptr) {
    return;
  }
  const BusHandle handle = *handleInOut;
  *handleInOut = nullptr;
  Guarded([&]() -> int32_t {
    PortCall call(Connections().LockOf(handle));
    if (!call.Held()) return WIRELINK_BAD_ARGUMENT;
    std::unique_ptr<BusConnection> device = Connections().Remove(handle);
    device.reset();  // destructors do not throw
    return WIRELINK_SUCCESS;
  });
}

int32_t WIRELINK_CALL SendByte(BusHandle handle, int32_t sub, int32_t reg, uint32_t value) {
  return OnConnection(handle, [&](BusConnection& device) {
    const uint8_t byte = static_cast<uint8_t>(value & 0xFFu);
    return Transferred(device, device.WriteRegisters(sub, reg, 1, &byte, nullptr, 0), "SendByte", sub, reg);
  });
}

int32_t WIRELINK_CALL ReadByte(BusHandle handle, int32_t sub, int32_t reg, uint8_t* valueOut) {
  if (valueOut == nullptr) return WIRELINK_BAD_ARGUMENT;
  return OnConnection(handle, [&](BusConnection& device) {
    uint8_t byte = 0;
    const bool ok = device.ReadRegisters(sub, reg, 1, &byte, nullptr, 0);
    if (ok) *valueOut = byte;
    return Transferred(device, ok, "ReadByte", sub, reg);
  });
}

// Low byte at reg, high byte at reg + 1.
int32_t WIRELINK_CALL SendWord(BusHandle handle, int32_t sub, int32_t reg, uint32_t value) {
  return OnConnection(handle, [&](BusConnection& device) {
    const uint8_t bytes[2] = {static_cast<uint8_t>(value & 0xFFu), static_cast<uint8_t>((value >> 8) & 0xFFu)};
    return Transferred(device, device.WriteRegisters(sub, reg, 2, bytes, nullptr, 0), "SendWord", sub, reg);
  });
}

// The byte at reg is the high byte.
int32_t WIRELINK_CALL ReadWord(BusHandle handle, int32_t sub, int32_t reg, uint16_t* valueOut) {
  if (valueOut == nullptr) return WIRELINK_BAD_ARGUMENT;
  return OnConnection(handle, [&](BusConnection& device) {
    uint8_t bytes[2] = {0, 0};
    const bool ok = device.ReadRegisters(sub, reg, 2, bytes, nullptr, 0);
    if (ok) *valueOut = static_cast<uint16_t>(bytes[0] * 256u + bytes[1]);
    return Transferred(device, ok, "ReadWord", sub, reg);
  });
}

int32_t WIRELINK_CALL SendBuffer(BusHandle handle, int32_t sub, int32_t reg, const uint8_t* data, uint32_t count,
                                 ProgressCallback callback, int32_t user) {
  if (data == nullptr && count > 0) return WIRELINK_BAD_ARGUMENT;
  return OnConnection(handle, [&](BusConnection& device) {
    return Transferred(device, device.WriteRegisters(sub, reg, count, data, callback, user), "SendBuffer", sub, reg);
  });
}

int32_t WIRELINK_CALL ReadBuffer(BusHandle handle, int32_t sub, int32_t reg, uint8_t* buffer, uint32_t count,
                                 ProgressCallback callback, int32_t user) {
  if (buffer == nullptr && count > 0) return WIRELINK_BAD_ARGUMENT;
  return OnConnection(handle, [&](BusConnection& device) {
    return Transferred(device, device.ReadRegisters(sub, reg, count, buffer, callback, user), "ReadBuffer", sub, reg);
  });
}

}  // extern "C"
