#include "Bus.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "OpenFailure.h"
#include "wirelink_results.h"

namespace horalux {
namespace {

// The library this program links, as the table the chip's operations call.
const chipops::EntryPoints& LinkedLibrary() {
  static const chipops::EntryPoints entry = {::Initialize, ::UnInitialize, ::SendByte,   ::ReadByte,
                                             ::SendWord,   ::ReadWord,     ::SendBuffer, ::ReadBuffer};
  return entry;
}

}  // namespace

std::string ResultText(int32_t result) {
  return std::string(WirelinkResultText(result)) + " (code " + std::to_string(result) + ")";
}

const chipops::EntryPoints& Bus::Library() { return LinkedLibrary(); }

Bus::Bus(const CommonOptions& options) : options_(options), link_(LinkedLibrary(), *this) {}

int Bus::Open() {
  const int32_t opened = Initialize(options_.portBase, &handle_);
  if (opened != WIRELINK_SUCCESS) {
    return Fail(kExitPort, "cannot open the bus on %s: %s", BusText(options_).c_str(),
                chipops::OpenFailureText(static_cast<uint16_t>(options_.portBase), opened).c_str());
  }
  return kExitOk;
}

int32_t Bus::ReadWithRetries(int first, uint8_t* destination, uint32_t count) {
  const int32_t result = link_.ReadWithRetries(first, destination, count);
  NoteAttempts(first, count, result, link_.LastAttempts());
  return result;
}

void Bus::NoteAttempts(int first, uint32_t count, int32_t result, int attempts) const {
  if (!options_.verbose) return;
  const int last = first + static_cast<int>(count) - 1;
  if (last == first) {
    std::fprintf(stderr, "register %d: ", first);
  } else {
    std::fprintf(stderr, "registers %d-%d: ", first, last);
  }
  std::fprintf(stderr, "%d attempt%s%s\n", attempts, attempts == 1 ? "" : "s",
               result == WIRELINK_SUCCESS ? "" : ", all failed");
}

chipops::WriteOutcome Bus::WriteRegisters(udevice::RegisterImage& image, int first, int last) {
  const chipops::WriteOutcome outcome = link_.WriteRegisters(image, first, last);
  if (outcome.stage != chipops::WriteOutcome::Stage::kSendRefused) {  // the read-back ran
    NoteAttempts(first, static_cast<uint32_t>(last - first + 1), outcome.result, link_.LastAttempts());
  }
  return outcome;
}

void Bus::Pause(int delayMs) { std::this_thread::sleep_for(std::chrono::milliseconds(delayMs)); }

int32_t Bus::ReadOnce(int sub, int first, uint8_t* destination, uint32_t count) {
  return ReadBuffer(handle_, sub, first, destination, count, nullptr, 0);
}

int32_t Bus::SendByte(int reg, uint8_t value) { return ::SendByte(handle_, options_.sub, reg, value); }

chipops::WriteOutcome Bus::SendBlock(int first, const uint8_t* source, uint32_t count) {
  return link_.SendBlock(first, source, count);
}

int Bus::ReadFailed(const char* what, int32_t result) const {
  return Fail(kExitBus, "%s failed: no answer from %s after %d attempt%s: %s", what, Device().c_str(),
              options_.retries + 1, options_.retries == 0 ? "" : "s", ResultText(result).c_str());
}

}  // namespace horalux
