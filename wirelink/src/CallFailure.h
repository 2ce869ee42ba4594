// SPDX-License-Identifier: MIT
// Why the call under way failed, noted where it happened. Each library call
// has one record on its own thread (a progress callback that calls the
// library for another port gets a record of its own and gives the outer one
// back). The first cause noted is the call's cause: what follows it (a STOP
// that fails after a refused byte) is a consequence and changes nothing.
#pragma once

#include <cstdint>
#include <string>

#include "wirelink.h"

namespace wirelink {

struct FailureRecord {
  WirelinkCause cause = WIRELINK_CAUSE_NONE;
  int systemError = 0;
  int address = -1;  // 7-bit
  int reg = -1;
  uint32_t byteIndex = 0;  // 1-based, in the call
  uint32_t byteCount = 0;
  uint32_t written = 0;
  bool isWrite = false;
  int firstRegister = -1;  // of the call
  std::string detail;      // what the place that failed said, for the sentence
  // WirelinkTransfer: the failing message (1-based, 0: none or not known),
  // the transfer's count of messages, and whether that message reads. For a
  // transfer, byteIndex, byteCount and written are the message's.
  bool isTransfer = false;
  uint32_t message = 0;
  uint32_t messageCount = 0;
  bool messageIsRead = false;
};

// The record of this thread's call, for the life of the object.
class CallScope {
 public:
  CallScope();
  ~CallScope();
  CallScope(const CallScope&) = delete;
  CallScope& operator=(const CallScope&) = delete;
  FailureRecord& Record() { return record_; }

 private:
  FailureRecord record_;
  FailureRecord* outer_;
};

// Notes a cause for the call under way (nothing outside a call), unless one
// is noted already; logs it with WIRELINK_DEBUG=1.
void NoteFailure(WirelinkCause cause, int systemError, const std::string& detail);
// Where the call under way failed (nothing outside a call): the device's
// 7-bit address, the register and 1-based position of the byte that failed
// (byteIndex 0: no byte; reg is then not kept), and the bytes known written.
void NoteWhere(int address, int reg, uint32_t byteIndex, uint32_t written);
// Where a generic transfer failed (nothing outside a call): the 1-based
// message (0: none or not known), its 7-bit address (-1: not known), whether
// it reads, its length, the 1-based byte within it that failed (0: the
// address byte or none) and, for a write, its bytes acknowledged.
void NoteMessage(uint32_t message, int address, bool isRead, uint32_t length, uint32_t byteIndex, uint32_t written);

// The cause of a device that did not open with errno error: no permission,
// no such device, busy, or another failure to open.
WirelinkCause OpenCause(int error);

// The call's record, or null outside a call.
FailureRecord* CurrentFailure();

// The one sentence for a person: what happened and where.
std::string FailureSentence(const FailureRecord& record);

// Copies the record into the caller's structure, as far as its size reaches;
// nothing when failure is null or its size is 0.
void FillFailure(const FailureRecord& record, int32_t result, WirelinkFailure* failure);

}  // namespace wirelink
