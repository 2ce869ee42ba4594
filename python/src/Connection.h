// One connection to the chip for Python: the library's handle with the
// user's read retries, and every operation of the chip as the program and
// horalux run it (ops/). Each operation takes the connection's lock, so a
// connection shared by threads runs one operation at a time and close() waits
// for the one running; the callers release the GIL around them.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "BusScan.h"
#include "ChipLink.h"
#include "ClockRules.h"
#include "EntryPoints.h"
#include "LinkOptions.h"
#include "uDevice.h"

namespace horaluxpy {

// What the Python call chose; anything it left out comes from the WIRELINK_*
// variables as they are at the open.
struct OpenOptions {
  std::optional<uint32_t> port;  // none: the default base (and no conflict with a bus)
  int sub = 0;
  std::optional<std::string> backend;
  std::optional<std::string> bus;            // implies the i2c-dev back-end
  std::map<std::string, std::string> bench;  // the bench's settings by short name ("fault", "ppm")
  int retries = chipops::kDefaultRetries;
  int delayMs = chipops::kDefaultReadDelayMs;

  uint32_t PortBase() const { return port.value_or(HORALUX_PORT_BASE_DEFAULT); }
};

// Throws ArgumentFailure for a sub-address, port base, retry count, delay or
// bench setting out of range.
void CheckOptions(const OpenOptions& options);

// One message of a transfer as the Python call gives it: a write of data,
// or a read of length bytes, at a 7-bit address.
struct TransferMessage {
  int address = 0;
  bool read = false;
  int length = 0;
  std::vector<uint8_t> data;
};

// What the library is to open: the call's choices, completed from the
// variables. Throws ArgumentFailure as CheckOptions does, and for choices
// that contradict each other (a bus with a back-end of a parallel port or
// with a port, an unknown back-end, a bench setting off the bench).
discovery::LinkOptions LinkFor(const OpenOptions& options);

// The linked library as the table the shared operations call.
const chipops::EntryPoints& Library();

class Connection : private chipops::LinkSettings {
 public:
  // Opens link, made by LinkFor(options) (PortFailure when it cannot).
  Connection(const OpenOptions& options, discovery::LinkOptions link);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Closes the connection; again is harmless.
  void Close();
  bool Closed();

  const OpenOptions& options() const { return options_; }

  // count registers from first, with the read retries.
  std::vector<uint8_t> Read(int first, int count);
  // data from register first on, in the library's groups of four; a refusal
  // says how many bytes went in before it.
  void Write(int first, const std::vector<uint8_t>& data);

  // Registers 0-6 decoded. When they hold no valid time and date, problem
  // (when given) receives which register holds what.
  udevice::ClockRecord Clock(std::string* problem = nullptr);
  // The checks of Write time and Write date (ValueError with their warning),
  // then the time and the date one register at a time, read back and checked.
  // hour is 0-23; hours12 writes it in 12-hour mode.
  udevice::ClockRecord SetClock(chipops::ClockInput input, bool hours12);

  // The 56 RAM bytes; a write sends all 56, reads them back and compares.
  std::vector<uint8_t> Ram();
  void WriteRam(const std::vector<uint8_t>& data);

  // Registers 0-69 in one read.
  // attempts, when given, receives how many the read needed.
  udevice::RegisterImage ReadAll(int* attempts = nullptr);

  // Which sub-addresses 0-7 answer a one-byte read (one attempt each).
  std::vector<int> Detect();

  // Any devices on the bus: the messages as one transfer, and the bytes of
  // each read, in order. Addresses are 0x03-0x77, or 0x00-0x7F when forced;
  // everything is checked (ArgumentFailure) before anything is sent. A
  // failure names the message at fault and its address.
  std::vector<std::vector<uint8_t>> Transfer(std::vector<TransferMessage> messages, bool force);

  // The addresses from first to last that acknowledge a probe of choice's
  // kinds (BusScan.h), each probed once without the pause after its STOP;
  // addresses a kernel driver holds are left out. A failure that is no
  // answer (a held bus) is a BusFailure, never an empty list.
  std::vector<int> Scan(int first, int last, chipops::ProbeChoice choice, bool force);

  // For operations that keep a link of their own (the drift measurement):
  // the connection's settings, and body run with the connection locked and
  // open (ChipFailure when closed).
  chipops::LinkSettings& Settings() { return *this; }
  template <typename Body>
  auto Locked(Body body) {
    std::lock_guard<std::mutex> lock(mutex_);
    CheckOpen();
    return body();
  }

  // "port 0x378", "I2C bus 1"
  std::string PlaceText() const;

 private:
  BusHandle Handle() override { return handle_; }
  int32_t SubAddress() override { return options_.sub; }
  int RetryCount() override { return options_.retries; }
  int ReadDelayMs() override { return options_.delayMs; }
  void Pause(int delayMs) override;

  void CheckOpen() const;
  std::vector<uint8_t> ReadLocked(int first, int count, const char* what);
  void WriteLocked(int first, const std::vector<uint8_t>& data);

  const OpenOptions options_;
  const discovery::LinkOptions linkOptions_;
  std::mutex mutex_;
  BusHandle handle_ = nullptr;
  chipops::ChipLink link_;
};

}  // namespace horaluxpy
