// SPDX-License-Identifier: MIT
#include "sim/Eeprom.h"

namespace sim {

Eeprom::Eeprom(uint8_t address, bool sclHigh, bool sdaHigh) : address_(address), target_(*this, sclHigh, sdaHigh) {
  // Memory that was not written yet reads as 0xFF.
  bytes_.fill(0xFF);
}

void Eeprom::DropPage() {
  pageFilled_.fill(false);
  pagePending_ = false;
}

void Eeprom::OnStart(bool /*repeated*/) {
  wordAddressNext_ = false;
  DropPage();  // a START where the STOP should be: no write cycle
}

bool Eeprom::OnAddress(uint8_t addressByte) {
  // The address is the byte's upper seven bits: 0x50 answers to 0xA0 (write) and 0xA1 (read).
  if ((addressByte >> 1) != address_) {
    return false;
  }
  wordAddressNext_ = (addressByte & 0x01) == 0;
  return true;
}

bool Eeprom::OnWrite(uint8_t value) {
  if (wordAddressNext_) {
    wordAddressNext_ = false;
    wordAddress_ = value;
    return true;
  }
  const int inPage = wordAddress_ % kEepromPageSize;
  page_ = static_cast<uint8_t>(wordAddress_ - inPage);
  pageBytes_[inPage] = value;
  pageFilled_[inPage] = true;
  pagePending_ = true;
  // The address wraps within the page, so a write that runs past the page's end goes on at its
  // start and replaces bytes buffered earlier.
  wordAddress_ = static_cast<uint8_t>(page_ + (inPage + 1) % kEepromPageSize);
  return true;
}

uint8_t Eeprom::OnRead() {
  const uint8_t value = bytes_[wordAddress_];
  // Reading is not bound to a page: the address runs on and wraps from 255 to 0.
  wordAddress_ = static_cast<uint8_t>(wordAddress_ + 1);
  return value;
}

// The write cycle: the page buffer goes to the memory.
void Eeprom::OnStop() {
  // After a read, or a write of the word address alone, nothing is stored and the hook is not
  // called.
  if (!pagePending_) {
    return;
  }
  for (int i = 0; i < kEepromPageSize; ++i) {
    // Bytes of the page that were not sent keep their old contents.
    if (pageFilled_[i]) {
      bytes_[page_ + i] = pageBytes_[i];
    }
  }
  DropPage();
  if (changeHook_) {
    changeHook_();
  }
}

}  // namespace sim
