// SPDX-License-Identifier: MIT
#include "I2cMessages.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace chipops {
namespace {

// Cuts at runs of white space, so an empty line gives an empty list: that is how the first bad
// case hands the parser no messages at all.
std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// "w@50:00 01|r2@50": each message's kind, address and bytes (a read's length).
std::string Summary(const std::vector<I2cMessage>& messages) {
  std::string text;
  // The longest piece in these cases, "r8192@77", takes 9 bytes with its terminator; snprintf cuts
  // a longer one instead of running past the end.
  char part[16];
  for (const I2cMessage& message : messages) {
    // A message always adds some text, so an empty string here means the first message, which gets
    // no separator.
    if (!text.empty()) text += '|';
    if (message.read) {
      std::snprintf(part, sizeof part, "r%u@%02x", message.length, message.address);
      text += part;
      continue;
    }
    std::snprintf(part, sizeof part, "w@%02x:", message.address);
    text += part;
    // A write of no bytes skips this loop and stays "w@68:", so it still shows up in the summary.
    for (size_t i = 0; i < message.data.size(); ++i) {
      std::snprintf(part, sizeof part, "%s%02x", i == 0 ? "" : " ", message.data[i]);
      text += part;
    }
  }
  return text;
}

// A message without an address takes the one before it: in the first case r2 reads at 50. Decimal
// 104 is address 0x68. A suffix on the last byte fills the rest of the length: = repeats it, +
// counts up and - counts down, both wrapping at a byte, so 0xfe+ over four bytes gives fe ff 00
// 01. With the length already reached, as in "w1@0x50 9+", the suffix adds nothing.
TEST(I2cMessages, GoodListsTakeTheirBytesAndAddresses) {
  const struct {
    const char* args;
    bool force;
    const char* summary;
  } cases[] = {
      {"w1@0x50 0x10 r2", false, "w@50:10|r2@50"},
      {"w0@0x68", false, "w@68:"},
      {"r1@104", false, "r1@68"},
      {"w2@0x50 0 255 r1@0x68 w1 7", false, "w@50:00 ff|r1@68|w@68:07"},
      {"w4@0x03 0x10= r8192@0x77", false, "w@03:10 10 10 10|r8192@77"},
      {"w4@0x50 0xfe+", false, "w@50:fe ff 00 01"},
      {"w4@0x50 1 0x01-", false, "w@50:01 01 00 ff"},
      {"w4@0x50 0p", false, "w@50:00 11 66 0f"},
      {"w1@0x50 9+", false, "w@50:09"},
      {"w1@0x00 1 r1@0x7f", true, "w@00:01|r1@7f"},
      {"w0@0x02", true, "w@02:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    std::vector<I2cMessage> messages;
    std::string error;
    // Stops the test at the first refused list, as a summary of it would say nothing more than the
    // error does.
    ASSERT_TRUE(ParseI2cMessages(Split(c.args), c.force, messages, error)) << error;
    EXPECT_EQ(Summary(messages), c.summary);
  }
}

// Messages and bytes are counted from 1, and the quoted part holds the words of the faulty message
// alone, so r1@0x68 is missing from the complaint about message 2. With force set the range in the
// text widens to 0x00-0x7f and the hint about -f goes away.
TEST(I2cMessages, ABadListNamesTheMessageAtFault) {
  const struct {
    const char* args;
    bool force;
    const char* error;
  } cases[] = {
      {"", false, "no messages given: r<len>[@<addr>] or w<len>[@<addr>] <byte>..."},
      {"0x50", false, "message 1: '0x50' is not a message: r<len>[@<addr>] or w<len>[@<addr>] <byte>..."},
      {"r1@0x68 w3@0x50 1 2", false, "message 2: 'w3@0x50 1 2' has 2 bytes, not 3"},
      {"w1@0x50 1 2", false, "message 1: 'w1@0x50 1 2' has 2 bytes, not 1"},
      {"w1@0x50", false, "message 1: 'w1@0x50' has 0 bytes, not 1"},
      {"w0@0x50 1", false, "message 1: 'w0@0x50 1' has 1 byte, not 0"},
      {"w1@0x50 0 r0", false, "message 2: 'r0' has length 0: a read takes 1-8192 bytes"},
      {"r8193@0x50", false, "message 1: 'r8193@0x50' has length 8193: a read takes 1-8192 bytes"},
      {"w8193@0x50 0=", false, "message 1: 'w8193@0x50' has length 8193: a write takes 0-8192 bytes"},
      {"rx@0x50", false, "message 1: 'rx@0x50' is not a message: r<len>[@<addr>] or w<len>[@<addr>] <byte>..."},
      {"r@0x50", false, "message 1: 'r@0x50' is not a message: r<len>[@<addr>] or w<len>[@<addr>] <byte>..."},
      {"r1", false, "message 1: 'r1' has no address, and no message before it gives one: add @<addr>"},
      {"r1@", false, "message 1: 'r1@' has no address after '@': 0x03-0x77, decimal or 0x-hexadecimal"},
      {"r1@0x78", false, "message 1: 'r1@0x78' is at an address out of range (0x03-0x77; -f allows 0x00-0x7f)"},
      {"r1@0x02", false, "message 1: 'r1@0x02' is at an address out of range (0x03-0x77; -f allows 0x00-0x7f)"},
      {"r1@0x80", true, "message 1: 'r1@0x80' is at an address out of range (0x00-0x7f)"},
      {"r2@0x50 1", false, "message 1: 'r2@0x50 1' is a read, which takes no bytes"},
      {"w2@0x50 1 256", false,
       "message 1: 'w2@0x50 1 256' byte 2 '256' is not a byte value (0-255 or 0x00-0xff, the last perhaps followed "
       "by =, +, - or p)"},
      {"w2@0x50 0x1g", false,
       "message 1: 'w2@0x50 0x1g' byte 1 '0x1g' is not a byte value (0-255 or 0x00-0xff, the last perhaps followed "
       "by =, +, - or p)"},
      {"w3@0x50 1= 2", false, "message 1: 'w3@0x50 1= 2' byte 1 '1=' fills the message, so no byte may follow it"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    std::vector<I2cMessage> messages;
    std::string error;
    EXPECT_FALSE(ParseI2cMessages(Split(c.args), c.force, messages, error));
    // The whole text is compared, so a change of wording in the parser has to be made here too.
    EXPECT_EQ(error, c.error);
  }
}

// Only the first message carries an address; the rest inherit it, so the list is valid up to the
// limit and its length is the one thing that can be wrong.
TEST(I2cMessages, OneTransferTakesAtMostTheLibrarysNumberOfMessages) {
  std::vector<std::string> args{"r1@0x50"};
  for (size_t i = 1; i < kI2cMaxMessages; ++i) args.push_back("r1");
  std::vector<I2cMessage> messages;
  std::string error;
  EXPECT_TRUE(ParseI2cMessages(args, false, messages, error)) << error;
  EXPECT_EQ(messages.size(), kI2cMaxMessages);
  // One message past the limit. The list as a whole is at fault, so the error gives the limit and
  // no message number.
  args.push_back("r1");
  EXPECT_FALSE(ParseI2cMessages(args, false, messages, error));
  EXPECT_EQ(error, "more than 42 messages: one transfer takes at most 42");
}

// 256 different values in 256 steps, ending where they began, form one single cycle. The start
// 0x5a therefore does not matter: a fill from another byte runs through the same cycle from a
// different place.
TEST(I2cMessages, PseudoRandomFillTakesEveryByteValueOnce) {
  std::set<uint8_t> seen;
  uint8_t byte = 0x5a;
  for (int i = 0; i < 256; ++i) {
    seen.insert(byte);
    byte = NextPseudoRandomByte(byte);
  }
  EXPECT_EQ(seen.size(), 256u);
  EXPECT_EQ(byte, 0x5a);
}

TEST(I2cMessages, BytesArePrintedAsI2ctransferDoes) {
  EXPECT_EQ(HexByteList({}), "");
  EXPECT_EQ(HexByteList({0x12, 0xab, 0x00}), "0x12 0xab 0x00");
}

}  // namespace
}  // namespace chipops
