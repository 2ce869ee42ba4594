// SPDX-License-Identifier: MIT
#include "BusScan.h"

#include <cstdio>

#include "ChipLink.h"

namespace chipops {
namespace {

// A run of a single address shows as "0x50", a longer one as "0x50-0x5f", both ends included.
std::string Range(unsigned first, unsigned last) {
  char text[16];
  if (first == last) {
    std::snprintf(text, sizeof text, "0x%02x", first);
  } else {
    std::snprintf(text, sizeof text, "0x%02x-0x%02x", first, last);
  }
  return text;
}

}  // namespace

// Both ends of each range count. Under the automatic choice every address outside them gets a
// quick write.
bool ReadProbeAddress(unsigned address) {
  return (address >= 0x30 && address <= 0x37) || (address >= 0x50 && address <= 0x5f);
}

// A fixed choice holds for every address. Only kAuto leaves the switch and lets the address
// decide.
ProbeKind ScanPlan::KindAt(unsigned address) const {
  switch (choice) {
    case ProbeChoice::kRead:
      return ProbeKind::kReadByte;
    case ProbeChoice::kQuick:
      return ProbeKind::kQuickWrite;
    case ProbeChoice::kAuto:
      break;
  }
  return ReadProbeAddress(address) ? ProbeKind::kReadByte : ProbeKind::kQuickWrite;
}

// Splits first-last into the longest runs of one kind and keeps those of the kind asked for. With
// kAuto over 0x08-0x77, quick writes give "0x08-0x2f, 0x38-0x4f, 0x60-0x77" and reads "0x30-0x37,
// 0x50-0x5f".
std::string ScanPlan::Ranges(ProbeKind kind) const {
  std::string ranges;
  for (unsigned address = first; address <= last;) {
    const ProbeKind here = KindAt(address);
    unsigned end = address;
    while (end < last && KindAt(end + 1) == here) ++end;
    if (here == kind) ranges += (ranges.empty() ? "" : ", ") + Range(address, end);
    address = end + 1;
  }
  return ranges;
}

std::string ScanPlan::Text() const {
  const std::string quick = Ranges(ProbeKind::kQuickWrite);
  const std::string read = Ranges(ProbeKind::kReadByte);
  std::string text;
  if (!quick.empty()) text = "quick writes (the address alone) at " + quick;
  if (!read.empty()) text += (text.empty() ? "" : " and ") + std::string("one-byte reads at ") + read;
  return text;
}

// Entries come out in rising address order. A failure that does not merely describe one address
// ends the scan, and the entries gathered before it stay in the result.
ScanResult ScanAddresses(const ScanPlan& plan, const ScanProbe& probe, const ScanProgress& progress) {
  ScanResult result;
  for (unsigned address = plan.first; address <= plan.last; ++address) {
    if (progress) progress(address);
    ProbeKind kind = plan.KindAt(address);
    // Once a kind was refused as unsupported, later addresses go straight to the other kind rather
    // than meeting the refusal again.
    if ((kind == ProbeKind::kQuickWrite && result.quickAsRead) ||
        (kind == ProbeKind::kReadByte && result.readAsQuick)) {
      kind = kind == ProbeKind::kQuickWrite ? ProbeKind::kReadByte : ProbeKind::kQuickWrite;
    }
    WirelinkFailure failure = NoFailure();
    int32_t answer = probe(address, kind, failure);
    // Taken after the probe, so that the kinds are swapped at most once in a scan. If the
    // substitute is unsupported too, the cause reaches the default case below and the scan stops.
    const bool switched = result.quickAsRead || result.readAsQuick;
    if (answer != WIRELINK_SUCCESS && failure.cause == WIRELINK_CAUSE_NOT_SUPPORTED && !switched) {
      (kind == ProbeKind::kQuickWrite ? result.quickAsRead : result.readAsQuick) = true;
      kind = kind == ProbeKind::kQuickWrite ? ProbeKind::kReadByte : ProbeKind::kQuickWrite;
      // Cleared so that the refused attempt's cause cannot be taken for the second attempt's.
      failure = NoFailure();
      answer = probe(address, kind, failure);
    }
    ScanEntry entry{address, AddressState::kPresent};
    if (answer != WIRELINK_SUCCESS) {
      switch (failure.cause) {
        case WIRELINK_CAUSE_ADDRESS_NOT_ACKNOWLEDGED:
        case WIRELINK_CAUSE_KERNEL_REFUSED:
          entry.state = AddressState::kAbsent;
          break;
        case WIRELINK_CAUSE_PORT_BUSY:
          entry.state = AddressState::kBusy;
          break;
        default:
          // The address that stopped the scan gets no entry; stoppedAt and failure tell about it
          // instead.
          result.stopped = true;
          result.stoppedAt = address;
          result.failure = failure;
          return result;
      }
    }
    result.entries.push_back(entry);
  }
  return result;
}

// Addresses without an entry stay blank, unlike "--" for probed and absent. The rows read sixteen
// cells each, so kI2cAddressForcedLast + 1 must be a multiple of 16.
std::string ScanTable(const ScanResult& result) {
  constexpr unsigned kColumns = 16;
  std::string cells[kI2cAddressForcedLast + 1];
  for (std::string& cell : cells) cell = "  ";
  for (const ScanEntry& entry : result.entries) {
    if (entry.address > kI2cAddressForcedLast) continue;
    char shown[4];
    std::snprintf(shown, sizeof shown, "%02x", entry.address);
    cells[entry.address] = entry.state == AddressState::kPresent ? shown
                           : entry.state == AddressState::kBusy  ? "UU"
                                                                 : "--";
  }
  // Three blanks stand over the "00:" labels; each column is then three characters wide.
  std::string table = "   ";
  for (unsigned column = 0; column < kColumns; ++column) table += "  " + std::string(1, "0123456789abcdef"[column]);
  table += '\n';
  for (unsigned row = 0; row <= kI2cAddressForcedLast; row += kColumns) {
    char label[8];
    std::snprintf(label, sizeof label, "%02x:", row);
    std::string line = label;
    for (unsigned column = 0; column < kColumns; ++column) line += " " + cells[row + column];
    line.erase(line.find_last_not_of(' ') + 1);
    table += line + '\n';
  }
  return table;
}

// A quick write leaves length 0 and data null, so only the address goes out. For a read, data must
// point to a byte that stays valid while the message is in use.
WirelinkMessage ProbeMessage(unsigned address, ProbeKind kind, uint8_t* data) {
  WirelinkMessage message{};
  message.address = static_cast<uint16_t>(address);
  if (kind == ProbeKind::kReadByte) {
    message.flags = WIRELINK_MESSAGE_READ;
    message.length = 1;
    message.data = data;
  }
  return message;
}

}  // namespace chipops
