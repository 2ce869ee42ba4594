// One bus connection for the length of a command, with the program's read
// retries and register-by-register writes (ChipLink.h). Every library call of
// the commands goes through here.
#pragma once

#include <cstdint>
#include <string>

#include "ChipLink.h"
#include "Options.h"
#include "uDevice.h"
#include "wirelink.h"

namespace horalux {

// What a failed library call says happened: the library's sentence, and
// the result code.
std::string FailureText(const WirelinkFailure& failure);

// The warning of a bus held low, when the failure is that; nothing otherwise.
void WarnIfHeldLow(const WirelinkFailure& failure);

class Bus : private chipops::LinkSettings {
 public:
  explicit Bus(const CommonOptions& options);
  ~Bus() { UnInitialize(&handle_); }
  Bus(const Bus&) = delete;
  Bus& operator=(const Bus&) = delete;

  // Opens the port. kExitOk, or kExitPort after reporting why not.
  int Open();

  // ReadBuffer at the configured sub-address, retried as the program does: a
  // pause of the read delay after every failed attempt, at most retries + 1
  // attempts. Returns the last library result. With --verbose the attempts
  // it made are said on stderr.
  int32_t ReadWithRetries(int first, uint8_t* destination, uint32_t count);
  // The attempts the last read made (ChipLink::LastAttempts).
  int LastAttempts() const { return link_.LastAttempts(); }

  // With --verbose: "registers 0-69: 2 attempts" on stderr for a read of
  // count registers from first that ended in result after attempts.
  void NoteAttempts(int first, uint32_t count, int32_t result, int attempts) const;

  // image[first..last] one register per transaction, stopped at the first
  // refusal, then read back into image, as the program's writes do.
  chipops::WriteOutcome WriteRegisters(udevice::RegisterImage& image, int first, int last);

  // One read attempt at any sub-address, no retries.
  int32_t ReadOnce(int sub, int first, uint8_t* destination, uint32_t count);

  int32_t SendByte(int reg, uint8_t value);
  // count bytes from register first on in one library write, saying where a
  // refusal struck (ChipLink::SendBlock).
  chipops::WriteOutcome SendBlock(int first, const uint8_t* source, uint32_t count);

  // Reports a read that failed after all its attempts, with the cause of the
  // last; returns kExitBus.
  // what: "reading registers 0-69", ...
  int ReadFailed(const char* what, int32_t result) const;

  // Why the last library call failed; noted for Fail's JSON object too.
  const WirelinkFailure& LastFailure() const { return lastFailure_; }
  std::string CauseText() const { return FailureText(lastFailure_); }

  // The linked library and this connection's settings, for operations that
  // keep a link of their own (DriftMeter.h).
  static const chipops::EntryPoints& Library();
  chipops::LinkSettings& Settings() { return *this; }

  const CommonOptions& options() const { return options_; }
  std::string Device() const { return DeviceText(options_); }

 private:
  BusHandle Handle() override { return handle_; }
  int32_t SubAddress() override { return options_.sub; }
  int RetryCount() override { return options_.retries; }
  int ReadDelayMs() override { return options_.readDelayMs; }
  void Pause(int delayMs) override;

  const CommonOptions options_;
  void Noted(const WirelinkFailure& failure);

  BusHandle handle_ = nullptr;
  chipops::ChipLink link_;
  WirelinkFailure lastFailure_ = chipops::NoFailure();
};

}  // namespace horalux
