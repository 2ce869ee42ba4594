// SPDX-License-Identifier: MIT
#include "CallFailure.h"

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "DebugLog.h"
#include "wirelink_results.h"

namespace wirelink {
namespace {

// Points into the innermost live CallScope of this thread, null outside one. The record belongs to
// that scope, so the pointer must not be kept past its end.
thread_local FailureRecord* g_current = nullptr;

// Only the low byte is printed, so -1 would read as 0xFF; an address or register that may be
// unknown is tested for a negative value first.
std::string Hex2(int value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned>(value) & 0xFFu);
  return text;
}

// The count must be at least 1, as WrittenPart ensures. The last number is cut to a byte by Hex2,
// so 4 registers from 0xFE read "registers 0xFE-0x01".
std::string Registers(int first, uint32_t count) {
  if (count == 1) return "register " + Hex2(first);
  return "registers " + Hex2(first) + "-" + Hex2(first + static_cast<int>(count) - 1);
}

// "; registers 0x08-0x0B were written" or "; nothing was written"
std::string WrittenPart(const FailureRecord& record) {
  // Explained sets isWrite together with firstRegister, so the range below has a real start; the
  // older exports set neither and get no such part.
  if (!record.isWrite) return {};
  if (record.written == 0) return "; nothing was written";
  return "; " + Registers(record.firstRegister, record.written) + (record.written == 1 ? " was" : " were") + " written";
}

std::string DevicePart(const FailureRecord& record) {
  return record.address >= 0 ? "the device at " + Hex2(record.address) : std::string("the device");
}

std::string Bytes(uint32_t count) {
  if (count == 0) return "no bytes";
  return count == 1 ? std::string("1 byte") : std::to_string(count) + " bytes";
}

// " (message 2 of 2, a read of 8 bytes)", or nothing when the message is
// not known.
std::string MessagePart(const FailureRecord& record) {
  if (record.message == 0) return {};
  return " (message " + std::to_string(record.message) + " of " + std::to_string(record.messageCount) + ", " +
         (record.messageIsRead ? "a read of " : "a write of ") + Bytes(record.byteCount) + ")";
}

// For a record whose positions count within one message. A write of 4 bytes refused at its third,
// in message 1 of 2 to 0x50, reads "the device at 0x50 did not acknowledge byte 3 (message 1 of 2,
// a write of 4 bytes); 2 bytes of it were acknowledged".
std::string TransferSentence(const FailureRecord& record) {
  const std::string where = MessagePart(record);
  switch (record.cause) {
    case WIRELINK_CAUSE_NONE:
      return WirelinkCauseText(record.cause);
    case WIRELINK_CAUSE_ADDRESS_NOT_ACKNOWLEDGED:
      if (record.address < 0) return "a device did not acknowledge its address (the kernel does not say which)";
      return DevicePart(record) + " did not acknowledge its address" + where;
    case WIRELINK_CAUSE_DATA_NOT_ACKNOWLEDGED: {
      std::string text = DevicePart(record) +
                         (record.byteIndex > 0 ? " did not acknowledge byte " + std::to_string(record.byteIndex)
                                               : std::string(" refused a data byte")) +
                         where;
      if (record.written > 0) {
        text += "; " + std::to_string(record.written) + (record.written == 1 ? " byte" : " bytes") +
                " of it were acknowledged";
      }
      return text;
    }
    default: {
      std::string text = record.detail.empty() ? WirelinkCauseText(record.cause) : record.detail;
      if (record.cause == WIRELINK_CAUSE_BAD_ARGUMENT) return text;  // it names the message itself
      if (record.byteIndex > 0) text += " at byte " + std::to_string(record.byteIndex);
      return text + where;
    }
  }
}

}  // namespace

// The enclosing scope's record is remembered here and put back by the destructor, so scopes must
// end in reverse order on the thread that made them.
CallScope::CallScope() : outer_(g_current) { g_current = &record_; }

CallScope::~CallScope() { g_current = outer_; }

FailureRecord* CurrentFailure() { return g_current; }

// Unlike the cause, the position is overwritten by each later call, even once a cause is noted.
// The register is cut to a byte, so 0x102 is kept as 0x02.
void NoteWhere(int address, int reg, uint32_t byteIndex, uint32_t written) {
  FailureRecord* record = g_current;
  if (record == nullptr) return;
  record->address = address;
  if (byteIndex > 0) {
    record->reg = static_cast<int>(static_cast<uint32_t>(reg) & 0xFFu);
    record->byteIndex = byteIndex;
  }
  record->written = written;
}

void NoteMessage(uint32_t message, int address, bool isRead, uint32_t length, uint32_t byteIndex, uint32_t written) {
  FailureRecord* record = g_current;
  if (record == nullptr) return;
  record->message = message;
  record->address = address;
  record->messageIsRead = isRead;
  record->byteCount = length;
  record->byteIndex = byteIndex;
  // A read never reports acknowledged bytes, whatever count the caller passes.
  record->written = isRead ? 0 : written;
}

WirelinkCause OpenCause(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
      return WIRELINK_CAUSE_NO_PERMISSION;
    case ENOENT:
    case ENODEV:
    case ENXIO:
      return WIRELINK_CAUSE_NO_SUCH_PORT;
    case EBUSY:
      return WIRELINK_CAUSE_PORT_BUSY;
    default:
      return WIRELINK_CAUSE_OPEN_FAILED;
  }
}

void NoteFailure(WirelinkCause cause, int systemError, const std::string& detail) {
  // Logged before the record is looked at, so later consequences and failures outside a call still
  // show up in the log.
  DebugLog("[%s] %s", WirelinkCauseToken(cause), detail.c_str());
  FailureRecord* record = g_current;
  // A cause other than NONE marks the record as taken; error number and detail are stored with it,
  // so the three always describe the same failure.
  if (record == nullptr || record->cause != WIRELINK_CAUSE_NONE) return;
  record->cause = cause;
  record->systemError = systemError;
  record->detail = detail;
}

std::string FailureSentence(const FailureRecord& record) {
  if (record.isTransfer) return TransferSentence(record);
  // With register 0x0A, byte 3 of 8, this gives " for register 0x0A (byte 3 of 8)". It stays empty
  // when no byte was noted or the export left byteCount at 0.
  const std::string at = record.reg >= 0 && record.byteCount > 0
                             ? " for register " + Hex2(record.reg) + " (byte " + std::to_string(record.byteIndex) +
                                   " of " + std::to_string(record.byteCount) + ")"
                             : std::string();
  std::string text;
  switch (record.cause) {
    case WIRELINK_CAUSE_NONE:
      return WirelinkCauseText(record.cause);
    case WIRELINK_CAUSE_ADDRESS_NOT_ACKNOWLEDGED:
      text = "nobody acknowledged the address " + Hex2(record.address) + ": no device answers there";
      break;
    case WIRELINK_CAUSE_DATA_NOT_ACKNOWLEDGED:
      text = DevicePart(record) + " did not acknowledge the " +
             (record.byteIndex > 0 ? "data byte" + at : std::string("register address"));
      break;
    default:
      text = record.detail.empty() ? WirelinkCauseText(record.cause) : record.detail;
      // A bus held low is a state of the lines, not of one byte, so no register is named.
      if (record.byteIndex > 0 && record.cause != WIRELINK_CAUSE_BUS_HELD_LOW) text += at;
      break;
  }
  return text + WrittenPart(record);
}

void FillFailure(const FailureRecord& record, int32_t result, WirelinkFailure* failure) {
  if (failure == nullptr || failure->size == 0) return;
  WirelinkFailure full;
  std::memset(&full, 0, sizeof full);
  // The smaller of both sizes is copied and reported back: a shorter structure gets only its
  // leading fields, and in a longer one the bytes past the known end stay untouched.
  full.size = failure->size < sizeof full ? failure->size : static_cast<uint32_t>(sizeof full);
  full.cause = record.cause;
  full.result = result;
  full.systemError = record.systemError;
  full.address = record.address;
  full.reg = record.reg;
  full.byteIndex = record.byteIndex;
  full.byteCount = record.byteCount;
  full.written = record.written;
  full.message = record.message;
  // Building the sentence can throw when memory runs out. It comes before the copy, so the
  // caller's structure is then left as it was.
  const std::string sentence = result == WIRELINK_SUCCESS ? std::string() : FailureSentence(record);
  std::snprintf(full.text, sizeof full.text, "%s", sentence.c_str());
  std::memcpy(failure, &full, full.size);
}

}  // namespace wirelink
