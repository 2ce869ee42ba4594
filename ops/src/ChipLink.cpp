// SPDX-License-Identifier: MIT
#include "ChipLink.h"

#include <cstddef>
#include <cstring>

#include "wirelink_results.h"

namespace chipops {

// Address and register start at -1 because 0 is a real register, which a merely zeroed struct
// would seem to name.
WirelinkFailure NoFailure() {
  WirelinkFailure failure{};
  failure.size = sizeof failure;
  failure.address = -1;
  failure.reg = -1;
  return failure;
}

std::string FailureSentence(const WirelinkFailure& failure) {
  // The length is bounded because the text may fill its array with no terminator.
  const size_t length = strnlen(failure.text, sizeof failure.text);
  if (length > 0) return std::string(failure.text, length);
  if (failure.cause != WIRELINK_CAUSE_NONE) return WirelinkCauseText(static_cast<WirelinkCause>(failure.cause));
  return WirelinkResultText(failure.result);
}

// RetryCount counts the tries after the first: 2 allows three attempts, 0 just one. Settings are
// asked again on each attempt, so a change made meanwhile takes effect. The result and
// lastFailure_ are those of the last attempt.
int32_t ChipLink::ReadWithRetries(int first, uint8_t* destination, uint32_t count, ProgressCallback callback,
                                  int32_t user) {
  for (int attempt = 1;; ++attempt) {
    lastAttempts_ = attempt;
    const int32_t sub = settings_.SubAddress();
    const BusHandle handle = settings_.Handle();
    lastFailure_ = NoFailure();
    const int32_t result = entry_.Read(handle, sub, first, destination, count, callback, user, &lastFailure_);
    if (result == WIRELINK_SUCCESS) {
      return result;
    }
    // The pause comes before the limit check, so the last failed attempt is followed by it too.
    settings_.Pause(settings_.ReadDelayMs());
    if (attempt > settings_.RetryCount()) {
      return result;
    }
  }
}

// Sends one byte per transfer, in rising order and without retries. On a refusal the registers
// before failedRegister have already been written.
WriteOutcome ChipLink::SendRegisters(const udevice::RegisterImage& image, int first, int last) {
  WriteOutcome outcome;
  const BusHandle handle = settings_.Handle();
  for (int reg = first; reg <= last; ++reg) {
    const uint8_t byte = image[static_cast<std::size_t>(reg)];
    const int32_t sent = entry_.Write(handle, settings_.SubAddress(), reg, &byte, 1, nullptr, 0, &outcome.failure);
    if (sent != WIRELINK_SUCCESS) {
      outcome.stage = WriteOutcome::Stage::kSendRefused;
      outcome.result = sent;
      outcome.failedRegister = reg;
      return outcome;
    }
  }
  return outcome;
}

// The read-back replaces first to last in image, so a caller that needs the sent values must keep
// a copy. kDone means that the read-back succeeded, not that it equals what was sent.
WriteOutcome ChipLink::WriteRegisters(udevice::RegisterImage& image, int first, int last) {
  WriteOutcome outcome = SendRegisters(image, first, last);
  if (outcome.stage != WriteOutcome::Stage::kDone) {
    return outcome;
  }
  outcome.result = ReadWithRetries(first, image.data() + first, static_cast<uint32_t>(last - first + 1));
  if (outcome.result != WIRELINK_SUCCESS) {
    outcome.stage = WriteOutcome::Stage::kReadBackFailed;
    outcome.failure = lastFailure_;
  }
  return outcome;
}

WriteOutcome ChipLink::SendBlock(int first, const uint8_t* source, uint32_t count) {
  WriteOutcome outcome;
  const BusHandle handle = settings_.Handle();
  const int32_t sub = settings_.SubAddress();
  const int32_t sent = entry_.Write(handle, sub, first, source, count, nullptr, 0, &outcome.failure);
  if (sent != WIRELINK_SUCCESS) {
    outcome.stage = WriteOutcome::Stage::kSendRefused;
    outcome.result = sent;
    // Counts on from the bytes that went through: first 8 with 3 written names register 11.
    outcome.failedRegister = first + static_cast<int>(outcome.failure.written);
  }
  return outcome;
}

}  // namespace chipops
