// SPDX-License-Identifier: MIT
#include "I2cMessages.h"

#include <cstdio>
#include <utility>

#include "NumberText.h"

namespace chipops {
namespace {

// The first letter alone decides, so a malformed descriptor such as rx still starts a message and
// is reported as one. Byte values start with a digit and cannot be mistaken for it.
bool IsDescriptor(const std::string& arg) { return !arg.empty() && (arg[0] == 'r' || arg[0] == 'w'); }

std::string Hex(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02x", value);
  return text;
}

// "message N: 'TEXT' " before what is wrong with it.
std::string About(size_t number, const std::string& text) {
  return "message " + std::to_string(number) + ": '" + text + "' ";
}

// The descriptor r<len>[@<addr>] / w<len>[@<addr>]; address stays as it is
// when none is given (hasAddress false).
bool ParseDescriptor(const std::string& arg, bool force, I2cMessage& message, bool& hasAddress, std::string& error) {
  // The caller has already checked with IsDescriptor that arg is not empty and starts with r or w,
  // so anything but r means a write.
  message.read = arg[0] == 'r';
  const size_t at = arg.find('@');
  // The length lies between the letter and the @: in r2@0x50 the @ is at index 2, so one
  // character, 2, is taken. Without an @ the rest of the argument is the length.
  const std::string length = arg.substr(1, at == std::string::npos ? std::string::npos : at - 1);
  unsigned long number = 0;
  if (!ParseNumber(length, number)) {
    error = "is not a message: r<len>[@<addr>] or w<len>[@<addr>] <byte>...";
    return false;
  }
  // A write may be empty, as in w0, but a read must ask for at least one byte.
  const unsigned long least = message.read ? 1 : 0;
  if (number < least || number > kI2cMessageMaxLength) {
    error = "has length " + length + ": a " + (message.read ? "read" : "write") + " takes " + std::to_string(least) +
            "-" + std::to_string(kI2cMessageMaxLength) + " bytes";
    return false;
  }
  message.length = static_cast<uint32_t>(number);
  hasAddress = at != std::string::npos;
  if (!hasAddress) return true;
  // Force widens the accepted address range at both ends; the error texts below quote the same two
  // bounds.
  const unsigned last = force ? kI2cAddressForcedLast : kI2cAddressLast;
  const unsigned first = force ? 0 : kI2cAddressFirst;
  if (!ParseNumber(arg.substr(at + 1), number)) {
    error = "has no address after '@': " + Hex(first) + "-" + Hex(last) + ", decimal or 0x-hexadecimal";
    return false;
  }
  if (number < first || number > last) {
    error = "is at an address out of range (" + Hex(first) + "-" + Hex(last) +
            (force ? ")" : "; -f allows " + Hex(0) + "-" + Hex(kI2cAddressForcedLast) + ")");
    return false;
  }
  message.address = static_cast<unsigned>(number);
  return true;
}

// A write's byte values, the last one perhaps with a fill suffix.
bool ParseWriteData(const std::vector<std::string>& values, I2cMessage& message, std::string& error) {
  for (size_t i = 0; i < values.size(); ++i) {
    std::string value = values[i];
    char suffix = 0;
    // None of the suffix characters is a hexadecimal digit, so cutting off the last character
    // never shortens the number itself: 0x10+ leaves 0x10.
    if (!value.empty() && std::string("=+-p").find(value.back()) != std::string::npos) {
      suffix = value.back();
      value.pop_back();
    }
    unsigned long number = 0;
    if (!ParseNumber(value, number) || number > 0xff) {
      error = "byte " + std::to_string(i + 1) + " '" + values[i] +
              "' is not a byte value (0-255 or 0x00-0xff, the last perhaps followed by =, +, - or p)";
      return false;
    }
    auto byte = static_cast<uint8_t>(number);
    message.data.push_back(byte);
    if (suffix == 0) continue;
    // A fill runs up to the message's length, so a value after it would have no room. The test
    // uses the position among the arguments, and so also refuses a suffix on a middle value when
    // the message is already full.
    if (i + 1 != values.size()) {
      error = "byte " + std::to_string(i + 1) + " '" + values[i] + "' fills the message, so no byte may follow it";
      return false;
    }
    // Each filled byte is derived from the one before it. With length 4, 0x10+ gives 0x10 0x11
    // 0x12 0x13, and 0x10- gives 0x10 0x0f 0x0e 0x0d. The byte wraps at its ends, so 0xff is
    // followed by 0x00 when counting up. The = suffix takes the default branch and repeats the
    // value.
    while (message.data.size() < message.length) {
      switch (suffix) {
        case '+':
          ++byte;
          break;
        case '-':
          --byte;
          break;
        case 'p':
          byte = NextPseudoRandomByte(byte);
          break;
        default:
          break;
      }
      message.data.push_back(byte);
    }
  }
  // Catches both too few values without a fill and too many values, as the loop above adds bytes
  // without checking them against the length.
  if (message.data.size() != message.length) {
    const size_t count = message.data.size();
    error =
        "has " + std::to_string(count) + " byte" + (count == 1 ? "" : "s") + ", not " + std::to_string(message.length);
    return false;
  }
  return true;
}

}  // namespace

// The result is taken modulo 256: 1 gives 22, and 100 gives 517, which is kept as 5. The same
// start value therefore always yields the same sequence.
uint8_t NextPseudoRandomByte(uint8_t value) { return static_cast<uint8_t>(5u * value + 17u); }

std::string HexByteList(const std::vector<uint8_t>& bytes) {
  std::string text;
  for (const uint8_t byte : bytes) {
    if (!text.empty()) text += ' ';
    text += Hex(byte);
  }
  return text;
}

// Splits the arguments into messages, each a descriptor with the values up to the next descriptor,
// and checks them in order. On failure it returns false with error set, and messages still holds
// those accepted before the bad one, so callers should use the list only on success.
bool ParseI2cMessages(const std::vector<std::string>& args, bool force, std::vector<I2cMessage>& messages,
                      std::string& error) {
  messages.clear();
  if (args.empty()) {
    error = "no messages given: r<len>[@<addr>] or w<len>[@<addr>] <byte>...";
    return false;
  }
  for (size_t next = 0; next < args.size();) {
    const size_t number = messages.size() + 1;
    I2cMessage message;
    message.text = args[next];
    if (!IsDescriptor(args[next])) {
      error = About(number, message.text) + "is not a message: r<len>[@<addr>] or w<len>[@<addr>] <byte>...";
      return false;
    }
    std::vector<std::string> values;
    // The index is kept because next moves on past the values, while the descriptor is parsed and
    // quoted in errors later.
    const size_t descriptor = next++;
    while (next < args.size() && !IsDescriptor(args[next])) {
      values.push_back(args[next]);
      // The text grows with each value, so an error about the bytes can quote the whole message,
      // while errors about the descriptor quote just that.
      message.text += ' ' + args[next++];
    }
    bool hasAddress = false;
    std::string problem;
    if (!ParseDescriptor(args[descriptor], force, message, hasAddress, problem)) {
      error = About(number, args[descriptor]) + problem;
      return false;
    }
    if (!hasAddress) {
      if (messages.empty()) {
        error = About(number, args[descriptor]) + "has no address, and no message before it gives one: add @<addr>";
        return false;
      }
      // An address carries over from the message before, which may itself have inherited it: in
      // w1@0x50 0 r2, the read also goes to 0x50.
      message.address = messages.back().address;
    }
    if (message.read && !values.empty()) {
      error = About(number, message.text) + "is a read, which takes no bytes";
      return false;
    }
    if (!message.read && !ParseWriteData(values, message, problem)) {
      error = About(number, message.text) + problem;
      return false;
    }
    // Tested before the message is added, so a full list is accepted and the first message beyond
    // it is refused.
    if (messages.size() == kI2cMaxMessages) {
      error = "more than " + std::to_string(kI2cMaxMessages) + " messages: one transfer takes at most " +
              std::to_string(kI2cMaxMessages);
      return false;
    }
    messages.push_back(std::move(message));
  }
  return true;
}

}  // namespace chipops
