// SPDX-License-Identifier: MIT
// A 256-byte serial EEPROM of the 24-series at its own 7-bit address, as an
// I2C target.
//
// Protocol: the first byte after the write address sets the word address.
// Further bytes go to the page buffer at the word address, whose low three
// bits count on within the 8-byte page (a ninth byte overwrites the first);
// the page is written to the memory at the STOP that ends the write. A
// repeated START in its place leaves the memory as it was (the write cycle
// begins only at a STOP). A read sends from the word address on, wrapping
// from 255 to 0, so a write of the word address alone and a repeated START
// with the read address make the usual random read. The word address stays
// where the last byte written or sent left it.
//
// The write cycle takes no time here: the EEPROM answers again at once.
// A fresh EEPROM holds 0xFF everywhere.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "sim/BusDevice.h"
#include "sim/I2cTarget.h"

namespace sim {

inline constexpr int kEepromSize = 256;
inline constexpr int kEepromPageSize = 8;
using EepromBytes = std::array<uint8_t, kEepromSize>;

class Eeprom : public BusDevice, private I2cDevice {
 public:
  // address: 7-bit. Starts fresh, on a bus whose lines are at these levels.
  Eeprom(uint8_t address, bool sclHigh, bool sdaHigh);

  void OnLines(bool sclHigh, bool sdaHigh) override { target_.OnLines(sclHigh, sdaHigh); }
  bool PullsSdaLow() const override { return target_.PullsSdaLow(); }

  // Called at a STOP that wrote to the memory.
  void SetChangeHook(std::function<void()> hook) { changeHook_ = std::move(hook); }

  uint8_t address() const { return address_; }
  const EepromBytes& Bytes() const { return bytes_; }
  void Restore(const EepromBytes& bytes) { bytes_ = bytes; }

 private:
  void OnStart(bool repeated) override;
  bool OnAddress(uint8_t addressByte) override;
  bool OnWrite(uint8_t value) override;
  uint8_t OnRead() override;
  void OnStop() override;
  void DropPage();

  const uint8_t address_;
  EepromBytes bytes_;
  I2cTarget target_;
  std::function<void()> changeHook_;

  uint8_t wordAddress_ = 0;
  bool wordAddressNext_ = false;  // the next byte written sets the word address
  // The page buffer: what the write so far has put in its page.
  uint8_t page_ = 0;  // the page's first word address
  std::array<uint8_t, kEepromPageSize> pageBytes_{};
  std::array<bool, kEepromPageSize> pageFilled_{};
  bool pagePending_ = false;
};

}  // namespace sim
