// The chip's bus operations as every front end runs them: reads retried by
// the user's settings (whose defaults and ranges are here too), writes sent
// one register per transaction, stopped at the first refusal and read back,
// and block writes in the library's groups that say where a refusal struck.
#pragma once

#include <cstdint>
#include <string>

#include "EntryPoints.h"
#include "uDevice.h"

namespace chipops {

// A setting's range, both ends included.
struct SettingRange {
  int first;
  int last;
  constexpr bool Contains(int value) const { return value >= first && value <= last; }
};

// The read retries as the user sets them: attempts after a failed first one,
// and the pause in milliseconds after each failed attempt. Every front end
// starts from the same defaults.
inline constexpr int kDefaultRetries = 15;
inline constexpr int kDefaultReadDelayMs = 20;
// What horalux and the Python package accept: from none (a single attempt,
// no pause) to the top.
inline constexpr SettingRange kRetryRange{0, 50};
inline constexpr SettingRange kReadDelayRangeMs{0, 100};
// The program's track bars: at least one retry and a 10 ms pause, up to the
// same tops.
inline constexpr SettingRange kProgramRetryRange{1, kRetryRange.last};
inline constexpr SettingRange kProgramReadDelayRangeMs{10, kReadDelayRangeMs.last};

// What an operation asks of its front end, at the moment it needs it, so a
// setting changed between two attempts counts from the next one. Each answer
// may throw to end the operation (the program's silent abort); the exception
// passes through untouched.
class LinkSettings {
 public:
  // The open connection. May open it first.
  virtual BusHandle Handle() = 0;
  // The device's sub-address 0..7.
  virtual int32_t SubAddress() = 0;
  // Attempts after a failed first one.
  virtual int RetryCount() = 0;
  // How long to wait after a failed attempt, and the wait itself.
  virtual int ReadDelayMs() = 0;
  virtual void Pause(int delayMs) = 0;

 protected:
  ~LinkSettings() = default;
};

// A failure record with its size set, ready for the library to fill.
WirelinkFailure NoFailure();

// What a failed call says happened: the library's sentence, or what its
// cause means when it gave none, or what its result code means.
std::string FailureSentence(const WirelinkFailure& failure);

// How a write ended. result is the library's code of the step that decided
// it (WIRELINK_SUCCESS when all went through), failure its cause.
struct WriteOutcome {
  enum class Stage { kDone, kSendRefused, kReadBackFailed };
  Stage stage = Stage::kDone;
  int32_t result = WIRELINK_SUCCESS;
  int failedRegister = -1;  // the register whose byte was refused
  WirelinkFailure failure = NoFailure();
};

class ChipLink {
 public:
  // Both must outlive the link. The table is read at each call, so one the
  // front end fills later (a library loaded by Handle()) is the one used.
  ChipLink(const EntryPoints& entry, LinkSettings& settings) : entry_(entry), settings_(settings) {}

  // Reads count registers from first into destination in one transfer. Before
  // each attempt it asks for the sub-address, then the connection; after each
  // failed attempt it pauses for the read delay, and tries again while the
  // attempts after the first do not exceed the retry count (asked then).
  // At least one attempt. Returns the last attempt's result. The callback,
  // if any, goes to the library with each attempt (its per-byte progress).
  int32_t ReadWithRetries(int first, uint8_t* destination, uint32_t count, ProgressCallback callback = nullptr,
                          int32_t user = 0);

  // How many attempts the last ReadWithRetries made (that of WriteRegisters
  // included), whether it ended in success or not; 0 before the first. A
  // read that needed more than one met a bus or device that fails transfers
  // now and then, which the retries otherwise hide.
  int LastAttempts() const { return lastAttempts_; }
  // Why the last attempt of the last ReadWithRetries failed, as the library
  // said it (cause WIRELINK_CAUSE_NONE after a success).
  const WirelinkFailure& LastFailure() const { return lastFailure_; }

  // Sends image[first..last] one register per transaction, asking for the
  // connection once and for the sub-address before each register. The
  // first refusal stops it: the registers after it are not sent.
  WriteOutcome SendRegisters(const udevice::RegisterImage& image, int first, int last);

  // SendRegisters, then, when all went through, ReadWithRetries of the same
  // registers into image, so image holds what the chip took.
  WriteOutcome WriteRegisters(udevice::RegisterImage& image, int first, int last);

  // Sends count bytes from source to the registers from first on in one
  // library write (its groups of four, each a transaction of its own),
  // asking for the connection, then the sub-address. A refusal ends it:
  // failedRegister is the first register not known written (the library's
  // count of bytes stored); those before it were written.
  WriteOutcome SendBlock(int first, const uint8_t* source, uint32_t count);

 private:
  const EntryPoints& entry_;
  LinkSettings& settings_;
  int lastAttempts_ = 0;
  WirelinkFailure lastFailure_ = NoFailure();
};

}  // namespace chipops
