// SPDX-License-Identifier: MIT
// Which addresses of a bus answer, in the manner of i2cdetect: each address
// is probed once, and the probe is chosen so that it changes no device's
// state. Most devices take a quick write (the address alone, no byte) as
// nothing at all; at 0x30-0x37 and 0x50-0x5f live devices for which a write
// means something (EEPROMs take it as a write pointer, some as their
// write-protect command), so those get a one-byte read instead.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "I2cMessages.h"
#include "wirelink.h"

namespace chipops {

enum class ProbeKind { kQuickWrite, kReadByte };

// Which probes a scan uses: each address its own (kAuto), or one kind for all.
enum class ProbeChoice { kAuto, kRead, kQuick };

struct ScanPlan {
  unsigned first = kI2cAddressFirst;
  unsigned last = kI2cAddressLast;
  ProbeChoice choice = ProbeChoice::kAuto;

  ProbeKind KindAt(unsigned address) const;
  // The addresses that get probes of kind: "0x30-0x37, 0x50-0x5f"; "" for none.
  std::string Ranges(ProbeKind kind) const;
  // What the scan will do, for the question before it: "quick writes (the
  // address alone) at 0x03-0x2f, 0x38-0x4f, 0x60-0x77 and one-byte reads at
  // 0x30-0x37, 0x50-0x5f".
  std::string Text() const;
};

// True for the addresses that a scan of kAuto probes with a read.
bool ReadProbeAddress(unsigned address);

enum class AddressState {
  kAbsent,   // nobody acknowledged
  kPresent,  // a device acknowledged
  kBusy,     // i2c-dev: a kernel driver holds the address, so it was not probed
};

struct ScanEntry {
  unsigned address = 0;
  AddressState state = AddressState::kAbsent;
};

struct ScanResult {
  std::vector<ScanEntry> entries;  // every address probed, in order
  // The adapter could not make one kind of probe, so the other was used from
  // then on (i2c-dev on an SMBus-only adapter).
  bool quickAsRead = false;
  bool readAsQuick = false;
  // The scan stopped at a failure that is not an answer (the bus held low,
  // a port request failed, neither probe possible): its address and cause.
  bool stopped = false;
  unsigned stoppedAt = 0;
  WirelinkFailure failure{};
};

// Makes one probe at address: the library's result, failure filled.
using ScanProbe = std::function<int32_t(unsigned address, ProbeKind kind, WirelinkFailure& failure)>;
// Told of each address before it is probed.
using ScanProgress = std::function<void(unsigned address)>;

// Probes plan.first to plan.last. Nobody acknowledging, and a transfer the
// kernel's driver refused (as i2cdetect takes every failure), is absence; an
// address a kernel driver claims is busy; an adapter that cannot make the
// probe gets the other kind. Anything else stops the scan.
ScanResult ScanAddresses(const ScanPlan& plan, const ScanProbe& probe, const ScanProgress& progress = nullptr);

// The table i2cdetect prints: a header of the low digits, then a row per 16
// addresses (00: to 70:), each cell the address where a device acknowledged
// (lowercase hexadecimal), -- where none did, UU where a kernel driver holds
// it, blank where nothing was probed; no blanks at the ends of lines.
std::string ScanTable(const ScanResult& result);

// The message of one probe; data must hold one byte for a read.
WirelinkMessage ProbeMessage(unsigned address, ProbeKind kind, uint8_t* data);

}  // namespace chipops
