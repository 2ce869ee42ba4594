// SPDX-License-Identifier: MIT
// The eight exports and the explicit interface beside them. Each one checks
// its arguments, makes one engine call and turns the answer into a result
// code and, for the explicit interface, a failure record; no exception ever
// leaves them.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "CallFailure.h"
#include "DebugLog.h"
#include "DriverState.h"
#include "HandleTable.h"
#include "HoraluxHardware.h"
#include "LinkOptions.h"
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

using wirelink::CallScope;
using wirelink::FailureRecord;

// A transfer's result. Every cause of a failure gives -1, the public code
// the callers know; the explicit interface gives the cause beside it.
int32_t Transferred(bool ok, const char* call, int32_t sub, int32_t reg) {
  if (ok) return WIRELINK_SUCCESS;
  const FailureRecord* record = wirelink::CurrentFailure();
  if (record != nullptr) {
    wirelink::DebugLog("%s at sub-address %d, register 0x%02X failed [%s]: %s", call, static_cast<int>(sub),
                       static_cast<unsigned>(reg), WirelinkCauseToken(record->cause),
                       wirelink::FailureSentence(*record).c_str());
  }
  return WIRELINK_NO_ACK;
}

// Every export body runs through this: a C++ exception (only out of memory
// can occur) becomes a failure code at the C boundary.
template <typename Body>
int32_t Guarded(Body body) noexcept {
  try {
    return body();
  } catch (...) {
    try {
      wirelink::NoteFailure(WIRELINK_CAUSE_INTERNAL, 0, "the library ran out of memory");
    } catch (...) {
    }
    return WIRELINK_NO_ACK;
  }
}

// The longest rest after a generic transfer's STOP: one second.
constexpr uint32_t kPauseAfterStopMaxUs = 1000000;

// A failure before anything was tried: a bad argument.
int32_t Refused(const char* why) {
  wirelink::NoteFailure(WIRELINK_CAUSE_BAD_ARGUMENT, 0, why);
  return WIRELINK_BAD_ARGUMENT;
}

// A transfer on a live handle, with its port's lock held for the whole call;
// -4 for anything that is not a live handle, or for a call back into the
// port from inside its own progress callback. The lock is taken before the
// handle is looked at again, so an UnInitialize that came first wins.
template <typename Body>
int32_t OnConnection(BusHandle handle, Body body) noexcept {
  return Guarded([&]() -> int32_t {
    if (handle == nullptr) return Refused("no connection: the handle is null");
    PortCall call(Connections().LockOf(handle));
    if (!call.Held()) return Refused("the handle is no open connection, or its own progress callback called it");
    BusConnection* device = Connections().Find(handle);
    if (device == nullptr) return Refused("the handle is no open connection");
    return body(*device);
  });
}

// A port base outside the usable range: no parallel port lives below it,
// and above it the three registers would wrap to port 0.
int32_t RefusedBase(uint32_t base) {
  char text[80];
  std::snprintf(text, sizeof text, "0x%X is no usable port base (0x%X-0x%X)", static_cast<unsigned>(base),
                static_cast<unsigned>(HORALUX_PORT_BASE_FIRST), static_cast<unsigned>(HORALUX_PORT_BASE_LAST));
  return Refused(text);
}

// Opens a connection on the options, under the lock of their base. Its
// callers run it inside Guarded.
int32_t OpenWith(const discovery::LinkOptions& options, BusHandle* handleOut) {
  const uint16_t portBase = static_cast<uint16_t>(options.portBase & 0xFFFFu);
  wirelink::PortLock lock = Connections().LockOfBase(portBase);
  PortCall call(lock);
  if (!call.Held()) return Refused("a progress callback opened a connection on its own port");
  std::unique_ptr<BusConnection> connection;
  const int32_t opened = wirelink::OpenConnection(options, connection);
  if (opened != WIRELINK_SUCCESS) {
    return opened;
  }
  BusHandle handle = Connections().Add(portBase, lock, std::move(connection));
  if (handle == nullptr) {
    wirelink::NoteFailure(WIRELINK_CAUSE_INTERNAL, 0, "too many connections are open");
    return WIRELINK_PORT_UNAVAILABLE;
  }
  *handleOut = handle;
  return WIRELINK_SUCCESS;
}

int32_t WriteFrom(BusHandle handle, int32_t sub, int32_t reg, const uint8_t* data, uint32_t count,
                  ProgressCallback callback, int32_t user) {
  if (data == nullptr && count > 0) return Refused("no data to write");
  return OnConnection(handle, [&](BusConnection& device) {
    return Transferred(device.WriteRegisters(sub, reg, count, data, callback, user), "SendBuffer", sub, reg);
  });
}

int32_t ReadInto(BusHandle handle, int32_t sub, int32_t reg, uint8_t* buffer, uint32_t count, ProgressCallback callback,
                 int32_t user) {
  if (buffer == nullptr && count > 0) return Refused("no buffer to read into");
  return OnConnection(handle, [&](BusConnection& device) {
    return Transferred(device.ReadRegisters(sub, reg, count, buffer, callback, user), "ReadBuffer", sub, reg);
  });
}

// A transfer of the explicit interface: its failure record says what the
// call was, and goes to the caller's structure at the end.
template <typename Body>
int32_t Explained(bool isWrite, int32_t reg, uint32_t count, WirelinkFailure* failure, Body body) noexcept {
  CallScope scope;
  FailureRecord& record = scope.Record();
  record.isWrite = isWrite;
  record.firstRegister = static_cast<int>(static_cast<uint32_t>(reg) & 0xFFu);
  record.byteCount = count;
  const int32_t result = body();
  try {
    wirelink::FillFailure(record, result, failure);
  } catch (...) {
  }
  return result;
}

// The checks of a generic transfer, before anything is sent. The messages
// are copied first, so a caller's thread that changes them meanwhile cannot
// slip an unchecked one past. Empty when all is well; else what is wrong,
// with the 1-based number of the message at fault in badMessage (0: none).
std::string TransferProblem(const WirelinkMessage* messages, uint32_t count, std::vector<WirelinkMessage>& copy,
                            uint32_t& badMessage) {
  badMessage = 0;
  if (messages == nullptr) return "no messages: the list is null";
  if (count == 0) return "no messages: a transfer needs at least one";
  if (count > WIRELINK_TRANSFER_MAX_MESSAGES) {
    return std::to_string(count) + " messages: a transfer has at most " +
           std::to_string(WIRELINK_TRANSFER_MAX_MESSAGES);
  }
  copy.assign(messages, messages + count);
  for (uint32_t n = 1; n <= count; ++n) {
    const WirelinkMessage& message = copy[n - 1];
    const std::string which = "message " + std::to_string(n) + " of " + std::to_string(count) + ": ";
    char hex[16];
    badMessage = n;
    if (message.address > 0x7Fu) {
      std::snprintf(hex, sizeof hex, "0x%X", static_cast<unsigned>(message.address));
      return which + "address " + hex + " is no 7-bit address (0x00-0x7F)";
    }
    if ((message.flags & ~WIRELINK_MESSAGE_READ) != 0) {
      std::snprintf(hex, sizeof hex, "0x%04X", static_cast<unsigned>(message.flags));
      return which + "flags " + hex + " carry a bit other than WIRELINK_MESSAGE_READ";
    }
    if (message.length > WIRELINK_MESSAGE_MAX_LENGTH) {
      return which + std::to_string(message.length) + " bytes, more than the " +
             std::to_string(WIRELINK_MESSAGE_MAX_LENGTH) + " a message may carry";
    }
    const bool reading = (message.flags & WIRELINK_MESSAGE_READ) != 0;
    if (reading && message.length == 0) return which + "a read of no bytes (a read needs at least one)";
    if (message.data == nullptr && message.length > 0) {
      return which + (reading ? "no buffer to read into" : "no data to write");
    }
  }
  badMessage = 0;
  return {};
}

// The transfer options as the caller's size reaches, the rest defaulted.
std::string TransferOptionsProblem(const WirelinkTransferOptions* options, WirelinkTransferOptions& known) {
  WirelinkTransferOptionsInit(&known);
  if (options == nullptr) return {};
  if (options->size == 0) return "the transfer options have no size (WirelinkTransferOptionsInit sets it)";
  std::memcpy(&known, options, options->size < sizeof known ? options->size : sizeof known);
  known.size = sizeof known;
  if (known.pauseAfterStopUs > kPauseAfterStopMaxUs) {
    return "a pause after the STOP of " + std::to_string(known.pauseAfterStopUs) + " us, more than " +
           std::to_string(kPauseAfterStopMaxUs);
  }
  return {};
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
  CallScope scope;
  return Guarded([&]() -> int32_t {
    if (!HoraluxPortBaseUsable(portBase)) return RefusedBase(portBase);
    return OpenWith(discovery::EnvironmentOptions(portBase), handleOut);
  });
}

void WIRELINK_CALL WirelinkOptionsInit(WirelinkOptions* options) {
  if (options == nullptr) return;
  *options = WirelinkOptions{};
  options->size = sizeof *options;
  options->portBase = HORALUX_PORT_BASE_DEFAULT;
}

int32_t WIRELINK_CALL WirelinkOpen(const WirelinkOptions* options, BusHandle* handleOut, WirelinkFailure* failure) {
  CallScope scope;
  const int32_t result = Guarded([&]() -> int32_t {
    if (handleOut == nullptr) return Refused("no variable for the handle");
    *handleOut = nullptr;
    if (options == nullptr || options->size == 0) return Refused("no options");
    // A caller built against an older, shorter structure: the fields it
    // does not know stay at their defaults.
    WirelinkOptions known{};
    std::memcpy(&known, options, options->size < sizeof known ? options->size : sizeof known);
    const discovery::LinkOptions link = discovery::LinkOptions::From(known);
    const discovery::BackendInfo* backend = link.ChosenBackend();
    if (backend != nullptr && backend->parallelPort && !HoraluxPortBaseUsable(link.portBase)) {
      return RefusedBase(link.portBase);
    }
    return OpenWith(link, handleOut);
  });
  try {
    wirelink::FillFailure(scope.Record(), result, failure);
  } catch (...) {
  }
  return result;
}

int32_t WIRELINK_CALL WirelinkWrite(BusHandle handle, int32_t sub, int32_t reg, const uint8_t* data, uint32_t count,
                                    ProgressCallback callback, int32_t user, WirelinkFailure* failure) {
  return Explained(true, reg, count, failure, [&] { return WriteFrom(handle, sub, reg, data, count, callback, user); });
}

int32_t WIRELINK_CALL WirelinkRead(BusHandle handle, int32_t sub, int32_t reg, uint8_t* buffer, uint32_t count,
                                   ProgressCallback callback, int32_t user, WirelinkFailure* failure) {
  return Explained(false, reg, count, failure,
                   [&] { return ReadInto(handle, sub, reg, buffer, count, callback, user); });
}

void WIRELINK_CALL WirelinkTransferOptionsInit(WirelinkTransferOptions* options) {
  if (options == nullptr) return;
  *options = WirelinkTransferOptions{};
  options->size = sizeof *options;
  options->pauseAfterStopUs = HORALUX_STOP_PAUSE_MS * 1000u;
}

int32_t WIRELINK_CALL WirelinkTransfer(BusHandle handle, const WirelinkMessage* messages, uint32_t count,
                                       const WirelinkTransferOptions* options, WirelinkFailure* failure) {
  CallScope scope;
  FailureRecord& record = scope.Record();
  record.isTransfer = true;
  record.messageCount = count;
  const int32_t result = Guarded([&]() -> int32_t {
    std::vector<WirelinkMessage> copy;
    uint32_t badMessage = 0;
    std::string problem = TransferProblem(messages, count, copy, badMessage);
    WirelinkTransferOptions known;
    if (problem.empty()) problem = TransferOptionsProblem(options, known);
    if (!problem.empty()) {
      record.message = badMessage;
      return Refused(problem.c_str());
    }
    return OnConnection(handle, [&](BusConnection& device) -> int32_t {
      if (device.Transfer(copy.data(), count, known.pauseAfterStopUs)) return WIRELINK_SUCCESS;
      wirelink::DebugLog("a transfer of %u message(s) failed [%s]: %s", static_cast<unsigned>(count),
                         WirelinkCauseToken(record.cause), wirelink::FailureSentence(record).c_str());
      return WIRELINK_NO_ACK;
    });
  });
  try {
    wirelink::FillFailure(record, result, failure);
  } catch (...) {
  }
  return result;
}

// The connection is closed under its port's lock, so a transfer of another
// thread on it ends first; a handle that is not live is only forgotten. A
// progress callback closing the port it is called from is refused like its
// other calls into that port: the transfer under way still needs the
// connection, so the handle stays open and stays in the caller's variable.
void WIRELINK_CALL UnInitialize(BusHandle* handleInOut) {
  if (handleInOut == nullptr) {
    return;
  }
  const BusHandle handle = *handleInOut;
  CallScope scope;  // nothing noted here reaches the record of a transfer it was called inside
  Guarded([&]() -> int32_t {
    wirelink::PortLock lock = Connections().LockOf(handle);
    if (!lock) {
      *handleInOut = nullptr;
      return WIRELINK_BAD_ARGUMENT;
    }
    PortCall call(lock);
    if (!call.Held()) return Refused("a progress callback closed the connection it is called from");
    std::unique_ptr<BusConnection> device = Connections().Remove(handle);
    *handleInOut = nullptr;
    device.reset();  // destructors do not throw
    return WIRELINK_SUCCESS;
  });
}

int32_t WIRELINK_CALL SendByte(BusHandle handle, int32_t sub, int32_t reg, uint32_t value) {
  CallScope scope;
  return OnConnection(handle, [&](BusConnection& device) {
    const uint8_t byte = static_cast<uint8_t>(value & 0xFFu);
    return Transferred(device.WriteRegisters(sub, reg, 1, &byte, nullptr, 0), "SendByte", sub, reg);
  });
}

int32_t WIRELINK_CALL ReadByte(BusHandle handle, int32_t sub, int32_t reg, uint8_t* valueOut) {
  CallScope scope;
  if (valueOut == nullptr) return WIRELINK_BAD_ARGUMENT;
  return OnConnection(handle, [&](BusConnection& device) {
    uint8_t byte = 0;
    const bool ok = device.ReadRegisters(sub, reg, 1, &byte, nullptr, 0);
    if (ok) *valueOut = byte;
    return Transferred(ok, "ReadByte", sub, reg);
  });
}

// Low byte at reg, high byte at reg + 1.
int32_t WIRELINK_CALL SendWord(BusHandle handle, int32_t sub, int32_t reg, uint32_t value) {
  CallScope scope;
  return OnConnection(handle, [&](BusConnection& device) {
    const uint8_t bytes[2] = {static_cast<uint8_t>(value & 0xFFu), static_cast<uint8_t>((value >> 8) & 0xFFu)};
    return Transferred(device.WriteRegisters(sub, reg, 2, bytes, nullptr, 0), "SendWord", sub, reg);
  });
}

// The byte at reg is the high byte.
int32_t WIRELINK_CALL ReadWord(BusHandle handle, int32_t sub, int32_t reg, uint16_t* valueOut) {
  CallScope scope;
  if (valueOut == nullptr) return WIRELINK_BAD_ARGUMENT;
  return OnConnection(handle, [&](BusConnection& device) {
    uint8_t bytes[2] = {0, 0};
    const bool ok = device.ReadRegisters(sub, reg, 2, bytes, nullptr, 0);
    if (ok) *valueOut = static_cast<uint16_t>(bytes[0] * 256u + bytes[1]);
    return Transferred(ok, "ReadWord", sub, reg);
  });
}

int32_t WIRELINK_CALL SendBuffer(BusHandle handle, int32_t sub, int32_t reg, const uint8_t* data, uint32_t count,
                                 ProgressCallback callback, int32_t user) {
  CallScope scope;
  return WriteFrom(handle, sub, reg, data, count, callback, user);
}

int32_t WIRELINK_CALL ReadBuffer(BusHandle handle, int32_t sub, int32_t reg, uint8_t* buffer, uint32_t count,
                                 ProgressCallback callback, int32_t user) {
  CallScope scope;
  return ReadInto(handle, sub, reg, buffer, count, callback, user);
}

}  // extern "C"
