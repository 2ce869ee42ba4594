// SPDX-License-Identifier: MIT
// horalux transfer: any list of write and read messages to any device, sent
// as one transfer, in the manner of i2ctransfer. The messages are read by
// the operations' parser (I2cMessages.h); here they are confirmed, sent and
// their reads printed.
#include <cstdio>
#include <string>
#include <vector>

#include "Bus.h"
#include "ChipLink.h"
#include "Commands.h"
#include "I2cMessages.h"

namespace horalux {
namespace {

// Write data beyond this many bytes is counted in the question, not listed.
constexpr size_t kBytesListed = 16;

// Pads to two digits, so 3 becomes 0x03. The buffer has room for five hex digits after the 0x and
// the closing null.
std::string AddressText(unsigned address) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02x", address);
  return text;
}

// "write 0x00 0x10 to 0x50", "read 2 bytes from 0x50"
std::string MessageText(const chipops::I2cMessage& message) {
  // A read is described from its length alone, since its data buffer is only sized later, in
  // RunTransfer. A write is described from its data.
  const std::string to = AddressText(message.address);
  if (message.read) {
    return "read " + std::to_string(message.length) + (message.length == 1 ? " byte" : " bytes") + " from " + to;
  }
  // Handled apart because an empty byte list would leave a gap in the sentence.
  if (message.data.empty()) return "write the address alone to " + to;
  if (message.data.size() <= kBytesListed) return "write " + chipops::HexByteList(message.data) + " to " + to;
  // Reached only with more than kBytesListed bytes, so the end iterator stays inside the data. A
  // write of 16 bytes is listed whole; one of 17 reads "write 17 bytes (", the first 16, then "
  // ...)".
  const std::vector<uint8_t> first(message.data.begin(), message.data.begin() + kBytesListed);
  return "write " + std::to_string(message.data.size()) + " bytes (" + chipops::HexByteList(first) + " ...) to " + to;
}

// std::to_string takes each byte as an integer, so 0x12 comes out as the number 18 and not as a
// character. An empty list gives [].
std::string JsonBytes(const std::vector<uint8_t>& bytes) {
  std::string json = "[";
  for (size_t i = 0; i < bytes.size(); ++i) json += (i == 0 ? "" : ",") + std::to_string(bytes[i]);
  return json + "]";
}

// Must run after the transfer has succeeded: the data of a read message then holds the bytes
// received, so reads and writes can be printed the same way. Addresses are decimal, 0x50 being
// printed as 80.
void PrintJson(const CommonOptions& options, const std::vector<chipops::I2cMessage>& messages) {
  std::string json = "{" + BusJson(options) + ",\"messages\":[";
  for (size_t i = 0; i < messages.size(); ++i) {
    const chipops::I2cMessage& message = messages[i];
    // The first piece is made a std::string because two plain character pointers cannot be joined
    // with +.
    json += std::string(i == 0 ? "" : ",") + "{\"address\":" + std::to_string(message.address) + ",\"" +
            (message.read ? "read" : "write") + "\":" + JsonBytes(message.data) + "}";
  }
  std::printf("%s]}\n", json.c_str());
}

}  // namespace

const char kTransferHelp[] =
    "Usage: horalux transfer [-f] [-y] [--json] MESSAGE... [options]\n"
    "Sends the messages as one transfer (joined by repeated STARTs, one STOP) to\n"
    "any device on the bus, as i2ctransfer does, and prints the bytes of each read\n"
    "message on a line of its own (0x12 0x34 ...). A MESSAGE is\n"
    "  w<len>[@<addr>] <byte>...   write len bytes (0-@MESSAGE_LENGTH@; 0: the address alone)\n"
    "  r<len>[@<addr>]             read len bytes (1-@MESSAGE_LENGTH@)\n"
    "at most @MESSAGES@ of them, each at an address @I2C_ADDRESSES@. Without @<addr> a\n"
    "message goes to the address of the one before. Bytes are decimal or\n"
    "0x-hexadecimal; the last byte of a write may end in = (repeat it), + (count\n"
    "up), - (count down) or p (pseudo-random: each next byte 5 x the previous\n"
    "+ 17, mod 256) to fill the rest of the message.\n"
    "Says what it will send and asks first; standard input must then be a terminal.\n"
    "  -f, --force   allow the reserved addresses too: @I2C_FORCED@\n"
    "  -y, --yes     send without asking\n"
    "  --json        one JSON object instead: {\"port\": \"378\" (or \"bus\": \"1\"),\n"
    "                \"messages\": [{\"address\": 80, \"write\": [0]},\n"
    "                {\"address\": 80, \"read\": [18, 52]}, ...]}, every message in order\n"
    "Example: horalux transfer w1@0x50 0x00 r8   (8 bytes of the EEPROM at 0x50 from 0)\n"
    "Exit 1 for a malformed message (nothing is sent), 2 when the transfer fails.\n";

// The work goes in a fixed order: sort the words, parse the messages, ask, open the port, send,
// print. Every return before the port is opened leaves the bus untouched.
int RunTransfer(const CommonOptions& options, const Arguments& args) {
  Arguments words;
  bool force = false;
  bool assumeYes = false;
  bool json = false;
  for (const std::string& arg : args) {
    if (arg == "--help" || arg == "-h") return PrintCommandHelp(kTransferHelp);
    if (arg == "-f" || arg == "--force") {
      force = true;
    } else if (arg == "-y" || arg == "--yes") {
      assumeYes = true;
    } else if (arg == "--json") {
      json = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      // Only the first character is tested, so a data byte with a count-down ending, such as
      // 0x10-, still reaches the message parser.
      return UnknownArgument("transfer", arg);
    } else {
      words.push_back(arg);
    }
  }
  // Set after the loop, since --json may stand behind the messages, and before parsing, so that a
  // malformed message is already reported in the chosen form.
  JsonErrors(json);
  std::vector<chipops::I2cMessage> messages;
  std::string error;
  if (!chipops::ParseI2cMessages(words, force, messages, error)) {
    return Fail(kExitUsage, "%s (see horalux transfer --help)", error.c_str());
  }

  std::string statement = "I will send one transfer on " + BusText(options) + ": ";
  // For w1@0x50 0x00 r8 this gives "write 0x00 to 0x50, then read 8 bytes from 0x50".
  for (size_t i = 0; i < messages.size(); ++i) statement += (i == 0 ? "" : ", then ") + MessageText(messages[i]);
  if (const int confirmed = Confirm(statement + ".", assumeYes, "send", "nothing sent"); confirmed != kExitOk) {
    return confirmed;
  }

  Bus bus(options);
  if (const int opened = bus.Open(); opened != kExitOk) return opened;
  std::vector<WirelinkMessage> wire;
  // The loop takes each message by reference because wire keeps pointers into the messages' own
  // buffers. Neither messages nor any data vector may be resized or copied over between here and
  // the end of the transfer.
  for (chipops::I2cMessage& message : messages) {
    // Gives the read a buffer of its full length. It has to come before data() is taken below, as
    // assign may move the storage.
    if (message.read) message.data.assign(message.length, 0);
    WirelinkMessage sent{};
    sent.address = static_cast<uint16_t>(message.address);
    sent.flags = message.read ? WIRELINK_MESSAGE_READ : 0;
    sent.length = message.length;
    // For a write of the address alone the vector is empty, so this pointer may be null and goes
    // with a length of 0.
    sent.data = message.data.data();
    wire.push_back(sent);
  }
  WirelinkFailure failure = chipops::NoFailure();
  // All messages go in one call, which is what joins them into a single transfer; a call for each
  // would end with a STOP between them.
  if (WirelinkTransfer(bus.Settings().Handle(), wire.data(), static_cast<uint32_t>(wire.size()), nullptr, &failure) !=
      WIRELINK_SUCCESS) {
    NoteLibraryFailure(failure);
    std::string where;
    // The library counts messages from 1, so 2 means messages[1]. A number outside the list, such
    // as 0, names no message, and where then stays empty.
    if (failure.message >= 1 && failure.message <= messages.size()) {
      where = " at '" + messages[failure.message - 1].text + "'";  // the library's sentence gives its number
    }
    return Fail(kExitBus, "the transfer on %s failed%s: %s", BusText(options).c_str(), where.c_str(),
                FailureText(failure).c_str());
  }
  if (json) {
    PrintJson(options, messages);
    return kExitOk;
  }
  // The received bytes are already in the messages, written through the pointers in wire. Writes
  // print nothing, so a transfer without reads succeeds silently.
  for (const chipops::I2cMessage& message : messages) {
    if (message.read) std::printf("%s\n", chipops::HexByteList(message.data).c_str());
  }
  return kExitOk;
}

}  // namespace horalux
