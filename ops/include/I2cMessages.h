// SPDX-License-Identifier: MIT
// A transfer's messages as people write them on a command line, in the
// manner of i2ctransfer: each message a descriptor, then, for a write, its
// bytes.
//
//   w<len>[@<addr>] <byte>...   write len bytes (0-8192; 0 sends the address alone)
//   r<len>[@<addr>]             read len bytes (1-8192)
//
// A message without @<addr> goes to the address of the message before it.
// Numbers are decimal, or hexadecimal after 0x. A write's last byte may carry
// a suffix that fills the rest of the message from it:
//   =  the same value again          0x10=  -> 10 10 10 ...
//   +  one more each time            0xfe+  -> fe ff 00 01 ... (wraps)
//   -  one less each time            0x01-  -> 01 00 ff fe ...
//   p  pseudo-random, the value as seed: each next byte is
//      (5 x previous + 17) mod 256   0p     -> 00 11 66 0f ... (all 256 values)
// Addresses are 0x03-0x77, the ones the I2C standard leaves to devices; the
// reserved ones (0x00-0x02, 0x78-0x7f) only when forced.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "wirelink.h"

namespace chipops {

// The addresses a transfer or a scan may reach, unforced and forced.
inline constexpr unsigned kI2cAddressFirst = 0x03;
inline constexpr unsigned kI2cAddressLast = 0x77;
inline constexpr unsigned kI2cAddressForcedLast = 0x7f;

// The most bytes in one message and messages in one transfer: the bus
// library's limits.
inline constexpr uint32_t kI2cMessageMaxLength = WIRELINK_MESSAGE_MAX_LENGTH;
inline constexpr size_t kI2cMaxMessages = WIRELINK_TRANSFER_MAX_MESSAGES;

struct I2cMessage {
  unsigned address = 0;
  bool read = false;
  uint32_t length = 0;
  std::vector<uint8_t> data;  // a write's bytes; a read's, length of them, once received
  std::string text;           // the message as given: its arguments joined by blanks
};

// The arguments taken apart into messages. True when all are good; false,
// with error naming the message at fault ("message 2: 'w3@0x50 1 2' has 2
// bytes, not 3"), otherwise. force lets the reserved addresses through.
bool ParseI2cMessages(const std::vector<std::string>& args, bool force, std::vector<I2cMessage>& messages,
                      std::string& error);

// The byte after value in the pseudo-random fill of the 'p' suffix.
uint8_t NextPseudoRandomByte(uint8_t value);

// "0x12 0x34 ...", as i2ctransfer prints a read message's bytes.
std::string HexByteList(const std::vector<uint8_t>& bytes);

}  // namespace chipops
