// How the bench is set up, from the environment:
//
//   WIRELINK_SIM_SUBADDRESS  the clock chips' sub-addresses, decimal 0..7,
//                            comma-separated (default 0): a chip at each,
//                            answering at 0xD0 | (sub-address * 2). The first
//                            is the chip of the faults and of the state file;
//                            the others are sound and keep nothing between
//                            runs. A sub-address listed twice seats two chips
//                            at one address (their SDA is wired-AND).
//   WIRELINK_SIM_DEVICES     the bench's other devices, comma-separated
//                            kind@address entries with a 7-bit address in hex
//                            with 0x, 0x08..0x77: eeprom@0x50 is a 256-byte
//                            EEPROM (Eeprom.h). Each EEPROM needs an address
//                            of its own; one at a chip's address shares it
//                            with the chip (wired-AND).
//   WIRELINK_SIM_PORT        the port whose bus carries the devices, hex,
//                            with or without 0x (default 378). The legacy
//                            ports 378, 278 and 3BC are always there, and
//                            those without the devices answer with an empty
//                            bus; any other base from 100 to FFFD (a PCI
//                            Express card's, say E010) adds a fourth port
//                            there, with the devices. A base whose registers
//                            would overlap a legacy port's is refused.
//   WIRELINK_SIM_FAULT       faults of the first chip, comma-separated
//                            (Faults.h); port-flaky is the port's
//   WIRELINK_SIM_TRACE       a VCD file that receives every change of the
//                            devices' bus wires (VcdWriter.h)
//   WIRELINK_SIM_TRACE_STEP_NS
//                            the trace's time step in ns: 1, 10, 100 or 1000
//                            (default 100, a logic analyser's 10 MHz)
//   WIRELINK_SIM_STATE       a file that keeps the first chip's RAM, control
//                            register and clock, and the EEPROMs' bytes,
//                            between runs (StateFile.h)
//   WIRELINK_SIM_PPM         the chips' crystal error in ppm, -100000..100000
//                            (default 0): their clocks run that much fast (+)
//                            or slow (-) against the host's (Crystal.h)
//
// A variable that is unset or empty takes its default (one chip, no other
// device, no fault, no trace, no state file).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sim/BusDevice.h"
#include "sim/Faults.h"
#include "sim/StateLock.h"

namespace sim {

// Receives the bench's diagnostics (it prints nothing itself).
using DebugHook = std::function<void(const std::string& message)>;

inline constexpr uint16_t kPortBases[] = {0x378, 0x278, 0x3BC};
// The bases a port may have: none among the motherboard's devices below
// 0x100, and none whose three registers would run past the I/O space. The
// bench keeps its own copy of this, as of every fact of the hardware.
inline constexpr uint16_t kLowestPortBase = 0x100;
inline constexpr uint16_t kHighestPortBase = 0xFFFD;

// The time steps a trace may have (a VCD timescale of 1, 10 or 100 units).
inline constexpr int64_t kTraceStepsNs[] = {1, 10, 100, 1000};
inline constexpr int64_t kDefaultTraceStepNs = 100;

// The most chips a bench seats.
inline constexpr size_t kMaxChips = 8;

// A device of WIRELINK_SIM_DEVICES.
struct DeviceSetting {
  enum class Kind { kEeprom };
  Kind kind = Kind::kEeprom;
  uint8_t address = 0;  // 7-bit

  bool operator==(const DeviceSetting& other) const { return kind == other.kind && address == other.address; }
};

struct BenchConfig {
  uint8_t subAddress = 0;                 // the first chip's
  std::vector<uint8_t> moreSubAddresses;  // the other chips', in the order listed
  std::vector<DeviceSetting> devices;     // in the order listed
  uint16_t chipPort = 0x378;
  FaultSet faults;
  std::string tracePath;
  int64_t traceStepNs = kDefaultTraceStepNs;
  std::string statePath;
  int32_t ppm = 0;
  DebugHook debug;  // not from the environment: set by whoever makes the bench
  // Not from the environment either: how long a transaction waits for another
  // holder of the state's lock before it fails (tests shorten it).
  int stateLockWaitMs = kStateLockWaitMs;
};

// Reads the WIRELINK_SIM_* variables. False with a message naming the
// variable and the value at fault; config is then unchanged.
bool ReadBenchConfig(BenchConfig& config, std::string& error);

// The same from any lookup (returns null for an unset variable).
using EnvironmentLookup = std::function<const char*(const char* name)>;
bool ParseBenchConfig(const EnvironmentLookup& lookup, BenchConfig& config, std::string& error);

}  // namespace sim
