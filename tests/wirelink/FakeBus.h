// A port driver for tests that stands for a parallel port with the I2C
// adapter on it. It records what the master does on the lines as text:
//   "S"  START (SDA falls while SCL is high)
//   "P"  STOP  (SDA rises while SCL is high)
//   between them, the bits the master leaves on SDA at each SCL rise, grouped
//   in frames of nine within a transaction: "D0n" is the byte D0 with SDA
//   released on the ninth clock, "FFa" a byte followed by SDA low on the
//   ninth clock; leftover bits, and every clock outside a transaction (from
//   a STOP to the next START), show as "+0"/"+1".
// The status register answers from a script within a transaction, so tests
// decide when the device acknowledges. Outside one SDA is free unless the
// device was told to hold it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "DriverState.h"
#include "PortDriver.h"

namespace wirelink::testing {

class FakeBus : public PortDriver {
 public:
  static constexpr uint16_t kBase = 0x378;

  // What status bit 7 reads (1: SDA low) while a transaction is open.
  // Default: always low, so every acknowledge comes and every byte reads 0x00.
  std::function<bool(const FakeBus&)> sdaLowAnswer = [](const FakeBus&) { return true; };

  // Makes the device hold SDA low from now on, as one whose master vanished
  // in the middle of a byte: it lets go when SCL has fallen that many times,
  // never when pulses is negative.
  void HoldSdaLow(int pulses) { heldPulses = pulses; }

  uint8_t dataLatch = 0xA8;  // bits 2-7 must survive every line change
  uint8_t controlRaw = 0x00;
  bool keepsDirectionBit = true;
  bool failStatusReads = false;
  int statusReadsBeforeFailure = -1;  // fail every status read after this many
  int failingDataRead = -1;           // the one data-register read that fails (1-based)
  int failingDataWrite = -1;          // the one data-register write that fails (1-based)

  // Counters and records.
  std::vector<std::string> conditions;  // tokens in order: S, P and frames
  int starts = 0;
  int stops = 0;
  int dataReads = 0;
  int dataWrites = 0;
  int statusReads = 0;
  int attaches = 0;
  int detaches = 0;
  bool upperBitsChanged = false;
  std::vector<uint8_t> controlWrites;

  bool Attach(uint16_t base) override {
    ++attaches;
    return base == kBase;
  }
  void Detach(uint16_t) override { ++detaches; }
  bool Read(uint16_t address, uint8_t& value) override;
  bool Write(uint16_t address, uint8_t value) override;

  // The record as one string: "S D0n 10n 01n P".
  std::string Trace() const;
  // 0-based segment within the current transaction: 0 after a START that
  // follows a STOP, 1 after a repeated START, and so on.
  int Segment() const { return segment; }
  // While the ninth clock of a frame is high: that frame's 0-based number in
  // the current segment; -1 while the bits of a byte are clocked.
  int AckingFrame() const { return bits.size() % 9 == 0 && !bits.empty() ? static_cast<int>(bits.size() / 9) - 1 : -1; }

 private:
  void LinesChanged(bool sda, bool scl);
  void FlushBits();
  // The pending bits as tokens: frames of nine within a transaction.
  std::vector<std::string> BitTokens() const;

  bool sda = true;
  bool scl = true;
  std::string bits;
  int segment = 0;
  bool stoppedBefore = true;
  int heldPulses = 0;  // SCL falls until the device lets SDA go; negative: never
};

// Puts a FakeBus in place of the platform's driver for one test, and counts
// the install and remove requests.
class FakeDriverService : public DriverService {
 public:
  FakeDriverService() {
    ResetDriverForTesting();
    SetDriverServiceForTesting(this);
  }
  ~FakeDriverService() override {
    ResetDriverForTesting();
    SetDriverServiceForTesting(nullptr);
  }

  bool UsesDriver() override { return true; }
  bool DriverPath(std::string& path) override {
    path = "/opt/bench/portio";
    return pathAvailable;
  }
  std::unique_ptr<PortDriver> Install(const std::string&, const std::string&) override;
  void Remove(const std::string&) override { ++removes; }

  // The bus the last install handed out, and a hook to set it up first.
  FakeBus* bus = nullptr;
  std::function<void(FakeBus&)> onInstall;
  bool installFails = false;
  bool pathAvailable = true;
  int installs = 0;
  int removes = 0;
};

}  // namespace wirelink::testing
