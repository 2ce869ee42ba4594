// Which sub-addresses answer: each of the eight is tried once with a one-byte
// read of register 0. The chip has no quick command, so a read it is; it
// changes nothing on the chip.
#pragma once

#include <array>
#include <cstdint>

#include "EntryPoints.h"
#include "HoraluxHardware.h"

namespace chipops {

inline constexpr int kSubAddressCount = HORALUX_SUB_ADDRESS_LAST + 1;

struct ProbeResult {
  // The library's result at each sub-address, and why it failed.
  std::array<int32_t, kSubAddressCount> results{};
  std::array<WirelinkFailure, kSubAddressCount> failures{};

  bool Answers(int sub) const { return results[static_cast<std::size_t>(sub)] == WIRELINK_SUCCESS; }
  int Answering() const;
};

// One attempt per sub-address, no retries, on an open connection.
ProbeResult ProbeSubAddresses(const EntryPoints& entry, BusHandle handle);

}  // namespace chipops
