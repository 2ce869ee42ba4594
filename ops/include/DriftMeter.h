// Measures the chip's clock rate against the system's: reads the clock
// registers around each expected tick, brackets the moment the seconds
// change, and keeps the ticks for FitDrift. It neither sleeps nor starts a
// thread: the front end calls Poll when NextPollDelayNs says, from a loop or
// a timer, so the reads fit between its other bus operations.
#pragma once

#include <cstdint>
#include <vector>

#include "ChipLink.h"
#include "DriftFit.h"
#include "EntryPoints.h"
#include "HoraluxHardware.h"

namespace chipops {

// The system's clocks as the measurement reads them.
class SystemClocks {
 public:
  // A count of nanoseconds that never steps (CLOCK_MONOTONIC).
  virtual int64_t MonotonicNs() = 0;
  // The civil time the chip is compared with: ns since 1970-01-01 00:00:00
  // on the system's calendar (local time, or UTC).
  virtual int64_t CivilNs() = 0;

 protected:
  ~SystemClocks() = default;
};

// Every bus read ends with this pause (the library's, after each STOP); the
// chip latches its registers before it.
inline constexpr int64_t kReadPauseNs = int64_t{HORALUX_STOP_PAUSE_MS} * 1000000;
// A tick is kept only when its bracket is at most this wide: two quick reads
// span 13-16 ms; a wider one had a read preempted or retried, and its latch
// time is too loose to use.
inline constexpr int64_t kMaxBracketNs = 30000000;
// Polling starts this long before the expected tick, plus a dither of up to
// one read's length, so the tick falls anywhere between two reads rather
// than where the prediction puts it: the bracket's error then averages out
// instead of following the prediction's error.
inline constexpr int64_t kTickLeadNs = 40000000;
inline constexpr int64_t kLeadDitherNs = 12000000;

// One read of the clock registers.
struct DriftSample {
  int64_t startNs = 0;       // monotonic, before the read
  int64_t endNs = 0;         // monotonic, after it returned
  int64_t systemNs = 0;      // civil time at startNs
  int32_t result = 0;        // the library's result
  int64_t chipSeconds = -1;  // the chip's time, seconds since 1970 on its calendar; -1 when unread or invalid
  int tick = -1;             // the index of the tick this read closed, if any
};

class DriftMeter {
 public:
  // All three must outlive the meter.
  DriftMeter(const EntryPoints& entry, LinkSettings& settings, SystemClocks& clocks)
      : link_(entry, settings), clocks_(clocks) {}

  // Reads registers 0-6 once (with the front end's retries) and records the
  // sample, and a tick when the seconds changed within a narrow bracket.
  // Returns the library's result.
  int32_t Poll();

  // How long to wait before the next Poll: none while looking for the first
  // ticks or the current one, else until just before the next expected tick.
  int64_t NextPollDelayNs();

  const std::vector<DriftSample>& Samples() const { return samples_; }
  const std::vector<Tick>& Ticks() const { return ticks_; }
  DriftResult Result() const { return FitDrift(ticks_); }

  // Share of the time since the first read spent inside library calls, and
  // the share the bus itself was busy (the calls less their closing pauses).
  double CallFraction() const;
  double BusFraction() const;

 private:
  ChipLink link_;
  SystemClocks& clocks_;
  std::vector<DriftSample> samples_;
  std::vector<Tick> ticks_;
  uint32_t dither_ = 0x2545F491u;  // a fixed xorshift sequence
};

}  // namespace chipops
