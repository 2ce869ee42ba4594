/*
 * Carries a command's bus traffic over one handle and remembers how the latest call ended. Retried
 * reads, register writes and block writes go through link_, which gets its handle, sub-address and
 * retry settings from this object; single reads and single-byte writes call the library table
 * directly. Both paths pass their failure record to Noted, from which the error texts are later
 * built. Open has to succeed before any transfer.
 */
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
  static const chipops::EntryPoints entry = CHIPOPS_LINKED_ENTRY_POINTS;
  return entry;
}

}  // namespace

std::string FailureText(const WirelinkFailure& failure) {
  return chipops::FailureSentence(failure) + " (code " + std::to_string(failure.result) + ")";
}

void WarnIfHeldLow(const WirelinkFailure& failure) {
  if (failure.cause != WIRELINK_CAUSE_BUS_HELD_LOW) return;
  FlushOutput();
  std::fprintf(stderr, "Warning: the bus is held low: %s (see horalux selftest)\n",
               WirelinkCauseText(WIRELINK_CAUSE_BUS_HELD_LOW));
}

const chipops::EntryPoints& Bus::Library() { return LinkedLibrary(); }

// link_ is given this object while handle_ is still null; the handle reaches it through Handle(),
// which returns the real one once Open has filled it.
Bus::Bus(const CommonOptions& options) : options_(options), link_(LinkedLibrary(), *this) {}

// Runs after successful calls as well: a record with cause NONE still replaces lastFailure_, so an
// older failure does not linger there, but it is not passed on to NoteLibraryFailure.
void Bus::Noted(const WirelinkFailure& failure) {
  lastFailure_ = failure;
  if (failure.cause != WIRELINK_CAUSE_NONE) NoteLibraryFailure(failure);
}

int Bus::Open() {
  const discovery::LinkOptions link = LinkOf(options_);
  const WirelinkOptions view = link.View();
  WirelinkFailure failure = chipops::NoFailure();
  if (LinkedLibrary().Open(&view, &handle_, &failure) != WIRELINK_SUCCESS) {
    Noted(failure);
    return Fail(kExitPort, "cannot open the bus on %s: %s", chipops::PlaceText(link).c_str(),
                chipops::OpenFailureText(link, failure).c_str());
  }
  return kExitOk;
}

int32_t Bus::ReadWithRetries(int first, uint8_t* destination, uint32_t count) {
  const int32_t result = link_.ReadWithRetries(first, destination, count);
  Noted(link_.LastFailure());
  NoteAttempts(first, count, result, link_.LastAttempts());
  return result;
}

void Bus::NoteAttempts(int first, uint32_t count, int32_t result, int attempts) const {
  if (!options_.verbose) return;
  // The range is inclusive: first 0 and count 70 print "registers 0-69", while count 1 makes last
  // equal to first and takes the singular form.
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
  Noted(outcome.failure);
  if (outcome.stage != chipops::WriteOutcome::Stage::kSendRefused) {  // the read-back ran
    NoteAttempts(first, static_cast<uint32_t>(last - first + 1), outcome.result, link_.LastAttempts());
  }
  return outcome;
}

void Bus::Pause(int delayMs) { std::this_thread::sleep_for(std::chrono::milliseconds(delayMs)); }

// Bypasses link_, so sub may differ from the configured sub-address, and LastAttempts keeps
// describing the last read made through link_.
int32_t Bus::ReadOnce(int sub, int first, uint8_t* destination, uint32_t count) {
  WirelinkFailure failure = chipops::NoFailure();
  const int32_t read = LinkedLibrary().Read(handle_, sub, first, destination, count, nullptr, 0, &failure);
  Noted(failure);
  return read;
}

int32_t Bus::SendByte(int reg, uint8_t value) {
  WirelinkFailure failure = chipops::NoFailure();
  const int32_t sent = LinkedLibrary().Write(handle_, options_.sub, reg, &value, 1, nullptr, 0, &failure);
  Noted(failure);
  return sent;
}

chipops::WriteOutcome Bus::SendBlock(int first, const uint8_t* source, uint32_t count) {
  const chipops::WriteOutcome outcome = link_.SendBlock(first, source, count);
  Noted(outcome.failure);
  return outcome;
}

// Takes the cause from lastFailure_ and the attempts from link_ rather than from the result passed
// in, so it has to be called right after the failed read, before another bus call replaces either.
int Bus::ReadFailed(const char* what, int32_t) const {
  return Fail(kExitBus, "%s failed: no answer from %s after %d attempt%s: %s", what, Device().c_str(),
              link_.LastAttempts(), link_.LastAttempts() == 1 ? "" : "s", CauseText().c_str());
}

}  // namespace horalux
