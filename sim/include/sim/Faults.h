// Faults the bench can put into the chip, chosen by a comma-separated list:
//
//   absent        no chip on the bus: the lines float high, nobody acknowledges
//   nack-addr     the chip does not acknowledge its address (it hears nothing else)
//   nack-data=N   the chip does not acknowledge the N-th data byte of a write:
//                 counted from 1 after the register address byte, afresh after
//                 every START and repeated START. That byte is not stored and
//                 the chip keeps off the bus until the next START or STOP.
//                 N is 1..65535.
//   stuck-sda     the chip holds SDA low for good
//   interrupted-read
//                 the chip starts as if its master had vanished in the middle
//                 of reading a byte whose last three bits are 0: it holds SDA
//                 low and shifts one of those bits out per SCL pulse, then
//                 lets SDA go for the acknowledge and carries on as after any
//                 byte it sent. The port's latch starts as such a master
//                 leaves it: SCL pulled low, SDA released.
//   flaky=K       the chip does not acknowledge the address bytes of every
//                 K-th transaction addressed to it (the K-th, 2K-th, ...). A
//                 transaction runs from a START to its STOP; its repeated
//                 STARTs belong to it. K is 1..65535.
//   port-flaky=K  the port fails every K-th request the library makes of it
//                 (the K-th, 2K-th, ... register read or write through the
//                 back-end, counted from the bench's start): a failed write
//                 changes no line, a failed read hands back nothing.
//
// Each name at most once, no spaces; `absent` goes with no other fault.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace sim {

struct FaultSet {
  bool absent = false;
  bool nackAddress = false;
  uint32_t nackDataByte = 0;  // 0: every data byte is acknowledged
  bool stuckSda = false;
  bool interruptedRead = false;
  uint32_t flakyEvery = 0;      // 0: no flaky transactions
  uint32_t portFlakyEvery = 0;  // 0: every port request succeeds
};

inline constexpr uint32_t kMaxFaultNumber = 65535;

// Parses the list (empty: no faults). False with a message naming the item at
// fault; faults is then unchanged.
bool ParseFaults(std::string_view text, FaultSet& faults, std::string& error);

}  // namespace sim
