#include "ChipLink.h"

#include <cstddef>

namespace chipops {
namespace {

// The bytes the device took during a SendBuffer, told by its progress
// callback in the calling thread (the callback's user value is too narrow
// to carry a pointer).
thread_local uint32_t bytesTaken = 0;
void WIRELINK_CALL CountTaken(uint32_t index, uint32_t, int32_t) { bytesTaken = index; }

}  // namespace

int32_t ChipLink::ReadWithRetries(int first, uint8_t* destination, uint32_t count, ProgressCallback callback,
                                  int32_t user) {
  for (int attempt = 1;; ++attempt) {
    lastAttempts_ = attempt;
    const int32_t sub = settings_.SubAddress();
    const BusHandle handle = settings_.Handle();
    const int32_t result = entry_.ReadBuffer(handle, sub, first, destination, count, callback, user);
    if (result == WIRELINK_SUCCESS) {
      return result;
    }
    settings_.Pause(settings_.ReadDelayMs());
    if (attempt > settings_.RetryCount()) {
      return result;
    }
  }
}

WriteOutcome ChipLink::SendRegisters(const udevice::RegisterImage& image, int first, int last) {
  WriteOutcome outcome;
  const BusHandle handle = settings_.Handle();
  for (int reg = first; reg <= last; ++reg) {
    const int32_t sent = entry_.SendByte(handle, settings_.SubAddress(), reg, image[static_cast<std::size_t>(reg)]);
    if (sent != WIRELINK_SUCCESS) {
      outcome.stage = WriteOutcome::Stage::kSendRefused;
      outcome.result = sent;
      outcome.failedRegister = reg;
      return outcome;
    }
  }
  return outcome;
}

WriteOutcome ChipLink::WriteRegisters(udevice::RegisterImage& image, int first, int last) {
  WriteOutcome outcome = SendRegisters(image, first, last);
  if (outcome.stage != WriteOutcome::Stage::kDone) {
    return outcome;
  }
  outcome.result = ReadWithRetries(first, image.data() + first, static_cast<uint32_t>(last - first + 1));
  if (outcome.result != WIRELINK_SUCCESS) {
    outcome.stage = WriteOutcome::Stage::kReadBackFailed;
  }
  return outcome;
}

WriteOutcome ChipLink::SendBlock(int first, const uint8_t* source, uint32_t count) {
  WriteOutcome outcome;
  const BusHandle handle = settings_.Handle();
  const int32_t sub = settings_.SubAddress();
  bytesTaken = 0;
  const int32_t sent = entry_.SendBuffer(handle, sub, first, source, count, CountTaken, 0);
  if (sent != WIRELINK_SUCCESS) {
    outcome.stage = WriteOutcome::Stage::kSendRefused;
    outcome.result = sent;
    outcome.failedRegister = first + static_cast<int>(bytesTaken);
  }
  return outcome;
}

}  // namespace chipops
