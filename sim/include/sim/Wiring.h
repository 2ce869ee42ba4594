// The adapter cable as data: which port register bit drives each bus wire and
// which one senses it. The port model and the trace writer both read this
// table, so they cannot disagree about which bit is which.
//
// The bench keeps this table, its port bases, the chip's address and its
// register map to itself on purpose and never includes the tools' own
// hardware header (HoraluxHardware.h): it is the oracle that catches the
// engine's mistakes, so a wrong bit there must not become a wrong bit here.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "sim/Wires.h"

namespace sim {

enum class PortRegister : uint8_t { kData = 0, kStatus = 1, kControl = 2 };
inline constexpr int kPortRegisterCount = 3;

// One register bit. A driving tap releases its wire when the bit reads 1
// (open collector: 1 lets go), or 0 when inverted. A sensing tap reads 1 while
// its wire is high, or while it is low when inverted.
struct Tap {
  PortRegister reg;
  uint8_t mask;
  bool inverted;
};

struct WireRow {
  Line line;
  const char* name;  // the wire's name in traces
  Tap drive;
  std::optional<Tap> sense;
};

// Data bit 0 drives SDA, data bit 1 drives SCL; SDA comes back on status bit
// 7, which the port inverts (reads 1 while SDA is low). SCL is not sensed.
inline constexpr std::array<WireRow, kLineCount> kAdapterWiring{{
    {Line::kScl, "scl", {PortRegister::kData, 0x02, false}, std::nullopt},
    {Line::kSda, "sda", {PortRegister::kData, 0x01, false}, Tap{PortRegister::kStatus, 0x80, true}},
}};

inline const WireRow& WiringOf(Line line) {
  for (const WireRow& row : kAdapterWiring) {
    if (row.line == line) {
      return row;
    }
  }
  return kAdapterWiring[0];  // every line has a row
}

inline bool TapReleases(const Tap& tap, uint8_t registerValue) {
  return ((registerValue & tap.mask) != 0) != tap.inverted;
}

inline uint8_t TapSenses(const Tap& tap, bool high) { return (high != tap.inverted) ? tap.mask : 0; }

}  // namespace sim
