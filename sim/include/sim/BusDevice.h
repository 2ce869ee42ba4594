// SPDX-License-Identifier: MIT
// What sits on the bench's bus: it is told the levels of SCL and SDA after
// every change of either, and says whether it pulls SDA low. The bench pulls
// SDA low for its devices while any of them does, so devices that talk at
// once meet on the wire as open collectors do: the bus carries the AND of
// their bits, and each of them hears the bus as it is.
#pragma once

#include <cstdint>

namespace sim {

// 7-bit addresses a device may have: not those of the bus's reserved groups
// (0x00-0x07, 0x78-0x7F).
inline constexpr uint8_t kLowestDeviceAddress = 0x08;
inline constexpr uint8_t kHighestDeviceAddress = 0x77;

class BusDevice {
 public:
  virtual ~BusDevice() = default;
  virtual void OnLines(bool sclHigh, bool sdaHigh) = 0;
  virtual bool PullsSdaLow() const = 0;
};

}  // namespace sim
