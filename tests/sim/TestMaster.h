// A bare I2C master for the tests: it sets data bits 0 (SDA) and 1 (SCL) of a
// bench port and reads SDA back on status bit 7. It keeps no timing (the
// bench needs none) and leaves SCL low between bits.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "sim/Bench.h"

namespace simtest {

class TestMaster {
 public:
  // afterChange runs after every line change (e.g. to move a test clock on).
  explicit TestMaster(sim::Bench& bench, uint16_t base = 0x378, std::function<void()> afterChange = {})
      : bench_(bench), base_(base), afterChange_(std::move(afterChange)), latch_(bench.ReadRegister(base)) {}

  void Sda(bool high) { Set(0x01, high); }
  void Scl(bool high) { Set(0x02, high); }
  bool SdaHigh() { return (bench_.ReadRegister(static_cast<uint16_t>(base_ + 1)) & 0x80) == 0; }

  void Start() {
    Sda(true);
    Scl(true);
    Sda(false);
    Scl(false);
  }
  void Stop() {
    Sda(false);
    Scl(true);
    Sda(true);
  }

  // One clock: puts a bit on SDA, returns what SDA shows while SCL is high.
  bool Clock(bool bit) {
    Sda(bit);
    Scl(true);
    const bool seen = SdaHigh();
    Scl(false);
    return seen;
  }
  // Eight data clocks and the acknowledge clock; true when acknowledged.
  bool Send(uint8_t byte) {
    for (int bit = 7; bit >= 0; --bit) {
      Clock(((byte >> bit) & 1) != 0);
    }
    return !Clock(true);
  }
  // Eight clocks only, SDA released.
  uint8_t ReceiveBits() {
    uint8_t value = 0;
    for (int bit = 0; bit < 8; ++bit) {
      value = static_cast<uint8_t>((value << 1) | (Clock(true) ? 1 : 0));
    }
    return value;
  }
  uint8_t Receive(bool acknowledge) {
    const uint8_t value = ReceiveBits();
    Clock(!acknowledge);
    return value;
  }

  // How a read ends after its last byte: with a not-acknowledge clock and a
  // STOP, or straight with a STOP whose first half is the ninth clock.
  enum class Ending { kNack, kStopAsNinthClock };

  // One transaction: START, address, register, data...; STOP. False at the
  // first byte not acknowledged (then STOP).
  bool Write(uint8_t address, uint8_t reg, const std::vector<uint8_t>& data) {
    Start();
    bool ok = Send(address) && Send(reg);
    for (size_t i = 0; ok && i < data.size(); ++i) {
      ok = Send(data[i]);
    }
    Stop();
    return ok;
  }

  // START, address, register, repeated START, read address, count bytes; STOP.
  std::optional<std::vector<uint8_t>> Read(uint8_t address, uint8_t reg, size_t count,
                                           Ending ending = Ending::kStopAsNinthClock) {
    Start();
    bool ok = Send(address) && Send(reg);
    if (ok) {
      Start();
      ok = Send(static_cast<uint8_t>(address | 1));
    }
    std::vector<uint8_t> bytes;
    for (size_t i = 0; ok && i < count; ++i) {
      const bool last = i + 1 == count;
      if (!last) {
        bytes.push_back(Receive(true));
      } else if (ending == Ending::kNack) {
        bytes.push_back(Receive(false));
      } else {
        bytes.push_back(ReceiveBits());
      }
    }
    Stop();
    if (!ok) {
      return std::nullopt;
    }
    return bytes;
  }

 private:
  void Set(uint8_t mask, bool high) {
    latch_ = static_cast<uint8_t>(high ? latch_ | mask : latch_ & ~mask);
    bench_.WriteRegister(base_, latch_);
    if (afterChange_) {
      afterChange_();
    }
  }

  sim::Bench& bench_;
  uint16_t base_;
  std::function<void()> afterChange_;
  uint8_t latch_;
};

// A bench on a test clock, with the given configuration tweaks.
inline sim::BenchConfig ConfigWith(const char* faults = "", uint8_t subAddress = 0) {
  sim::BenchConfig config;
  std::string error;
  if (!sim::ParseFaults(faults, config.faults, error)) {
    ADD_FAILURE() << error;
  }
  config.subAddress = subAddress;
  return config;
}

// 2024-06-15 12:00:00 (a Saturday), in nanoseconds since 1970.
inline constexpr int64_t kJune15Noon2024Ns = 1718452800LL * 1000000000LL;

}  // namespace simtest
