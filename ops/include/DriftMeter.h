// Measures the chip's clock rate against the system's: finds the moments the
// chip's seconds change (its ticks) and keeps them for FitDrift. It starts no
// thread, and waits only for the last few milliseconds before a tracking
// read (SystemClocks::WaitUntil): the front end calls Poll when
// NextPollDelayNs says, from a loop or a timer, so the reads fit between its
// other bus operations.
//
// It first brackets ticks with reads of registers 0-6 back to back, which
// the library's closing pause keeps 10 ms apart or more. Once the ticks put
// the next one in a window of at most 40 ms it tracks instead: one read of
// the seconds register a tick, in a window the tick surely lies in. Whether
// that read saw the old second or the new one leaves the tick one part of
// the window or the other. Those parts, one a tick, bound the chip's period
// too, and carried on by it they bound the next tick: the window for it.
// While the window is wide the read goes to its middle, which halves it a
// tick, and the tick is taken as the middle of the part left; once narrow
// (under a millisecond) the read goes anywhere in it at random and the tick
// is taken half a window after or before the read: off by at most half the
// window and, the read being anywhere in it, as often early as late
// wherever in the window the tick lies. So the window comes down from tens
// of milliseconds to about one read's time on the wire in some fifteen
// ticks.
#pragma once

#include <cstddef>
#include <array>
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
  // Returns at the given moment of MonotonicNs, or soon after: naps, then a
  // spin for the last fraction of a millisecond.
  virtual void WaitUntil(int64_t monotonicNs);
  // From BeginUrgent to EndUrgent the calling thread runs ahead of the
  // machine's other work where the system permits it (a busy machine
  // otherwise wakes it milliseconds late), and as before where it does not.
  // The meter asks for it only for a tracking read's last wait and its
  // transfer, up to its last byte (about a millisecond a second, mostly
  // asleep), and for each bracketing read with its closing pause, so that
  // two of them stay close around a tick. EndUrgent without BeginUrgent
  // does nothing; by default both do nothing.
  virtual void BeginUrgent() {}
  virtual void EndUrgent() {}

 protected:
  ~SystemClocks() = default;
};

// Every bus read ends with this pause (the library's, after each STOP); the
// chip latches its registers before it.
inline constexpr int64_t kReadPauseNs = int64_t{HORALUX_STOP_PAUSE_MS} * 1000000;
// A bracketed tick is kept only when its bracket is at most this wide: two
// quick reads span 11-13 ms, on a busy machine often 20-50 ms; a wider one
// says too little.
inline constexpr int64_t kMaxBracketNs = 100000000;
// Bracketing starts this long before the expected tick, plus a dither of up
// to one read's length, so the tick falls anywhere between two reads rather
// than where the forecast puts it.
inline constexpr int64_t kTickLeadNs = 40000000;
inline constexpr int64_t kLeadDitherNs = 12000000;
// Tracking: the window is what the latest ticks' bounds leave, or (with
// fewer than two since tracking last started afresh) this many forecast
// standard errors wide; never narrower than the floor (about one read of
// the seconds register on the wire) nor wider than the ceiling (above it
// bracketing, with reads 20-50 ms apart on a busy machine, does better).
inline constexpr int64_t kWindowSigmas = 5;
inline constexpr int64_t kMinWindowNs = 400000;
inline constexpr int64_t kMaxWindowNs = 40000000;
// The part of a window a tracking read leaves to the tick reaches this far
// past the latch, beside the read's own stretch (the latch is known only
// to that); the bounds of the ticks of at most this many seconds back
// bound the next one (the rate of a crystal, and of the system's clock,
// may wander over longer spans).
inline constexpr int64_t kLatchSlackNs = 25000;
inline constexpr int64_t kBoundSeconds = 60;
// A window wider than this is halved by a read in its middle; the tick
// so found is given a window of at least kHalvingTickNs, so that the fit,
// for which the middle of a window that narrowed around the tick is not
// as fair a guess as a read at random, weighs it little.
inline constexpr int64_t kHalvingNs = 800000;
inline constexpr int64_t kHalvingTickNs = 1600000;
// A run with no good read for this long has lost the chip: the front ends
// give up and report what they measured.
inline constexpr int64_t kNoAnswerNs = 5000000000;
// A tracking read is asked for this long early; Poll waits out the rest
// on the monotonic clock (urgently, SystemClocks::BeginUrgent), so the read
// starts where it was placed.
inline constexpr int64_t kTrackLeadNs = 3000000;
// A front end that comes back late (a busy machine wakes a sleeping process
// milliseconds late) is asked back earlier, for every read: by twice its
// latest lateness, decaying by an eighth a read, at most by this much.
inline constexpr int64_t kMaxEarlyNs = 60000000;
// A tracking read gives a tick only when its wire time was off that of the
// latest reads (kRecentWires) by at most kStretchNs (or an eighth of its
// window, if more): else it was preempted or retried and its latch is known
// only to that. In a narrow window (a read at random) its latch must also
// have come at most kLateStartNs (or an eighth of the window) from where
// it was placed.
inline constexpr int64_t kLateStartNs = 50000;
inline constexpr int64_t kStretchNs = 200000;
// A tracking read's stretch is its wire time less that of the third
// quickest of this many latest ones.
inline constexpr size_t kRecentWires = 9;
// This many tracking reads in a row on the same side of the tick mean the
// window has slipped (a latch misplaced): the bounds are dropped and the
// window starts again from the forecast, wider. So do bounds that
// contradict each other or a read.
inline constexpr int kSameSideLimit = 10;
// The seconds register alone would not show the chip's time set on by whole
// minutes: every this many ticks a read of registers 0-6 in the middle of a
// second checks the whole time.
inline constexpr int kCheckEvery = 10;

// One read of the clock registers.
struct DriftSample {
  int64_t startNs = 0;       // monotonic, before the read
  int64_t endNs = 0;         // monotonic, after it returned
  int64_t systemNs = 0;      // civil time at startNs
  int32_t result = 0;        // the library's result
  int64_t chipSeconds = -1;  // the chip's time, seconds since 1970 on its calendar; -1 when unread or invalid
  int tick = -1;             // the index of the tick this read closed, if any
  int64_t wireEndNs = 0;     // monotonic, after the last byte came in (before the closing pause)
  int registers = 0;         // registers read: 7 when bracketing, 1 when tracking
};

class DriftMeter {
 public:
  // All three must outlive the meter.
  DriftMeter(const EntryPoints& entry, LinkSettings& settings, SystemClocks& clocks)
      : settings_(settings, clocks), link_(entry, settings_), clocks_(clocks) {}

  // Reads once (with the front end's retries) and records the sample, and a
  // tick when it found one. A tracking read first waits, on the monotonic
  // clock, for its moment (at most kMaxEarlyNs + 5 kTrackLeadNs after
  // NextPollDelayNs).
  // Returns the library's result.
  int32_t Poll();

  // How long to wait before the next Poll: none while looking for the first
  // ticks or the current one, else until just before the next read's moment.
  int64_t NextPollDelayNs();

  const std::vector<DriftSample>& Samples() const { return samples_; }
  const std::vector<Tick>& Ticks() const { return ticks_; }
  DriftResult Result() const { return FitDrift(ticks_); }
  // Why the last read failed, as the library said it (ChipLink::LastFailure).
  const WirelinkFailure& LastFailure() const { return link_.LastFailure(); }

  // Share of the time since the first read spent inside library calls, and
  // the share the bus itself was busy (the calls less their closing pauses).
  double CallFraction() const;
  double BusFraction() const;

 private:
  void Bracket(DriftSample& sample);
  void Track(DriftSample& sample, uint8_t secondsRegister);
  void Check(const DriftSample& sample);
  bool AgreesWithForecast(const DriftSample& sample);
  void PlanTracking(int64_t fromSeconds);
  void Slipped();
  void AddBound(int64_t chipSeconds, int64_t fromNs, int64_t toNs);
  bool Bounded(int64_t chipSeconds, int64_t& fromNs, int64_t& toNs);
  int64_t BracketDelayNs();
  int64_t HalfWireNs() const;
  uint32_t NextDither();

  // The front end's settings, but a retry ends the urgent span first: a
  // retried read gives no tick.
  class RetrySettings final : public LinkSettings {
   public:
    RetrySettings(LinkSettings& settings, SystemClocks& clocks) : settings_(settings), clocks_(clocks) {}
    BusHandle Handle() override { return settings_.Handle(); }
    int32_t SubAddress() override { return settings_.SubAddress(); }
    int RetryCount() override { return settings_.RetryCount(); }
    int ReadDelayMs() override { return settings_.ReadDelayMs(); }
    void Pause(int delayMs) override {
      clocks_.EndUrgent();
      settings_.Pause(delayMs);
    }

   private:
    LinkSettings& settings_;
    SystemClocks& clocks_;
  };

  RetrySettings settings_;
  ChipLink link_;
  SystemClocks& clocks_;
  std::vector<DriftSample> samples_;
  std::vector<Tick> ticks_;
  uint32_t dither_ = 0x2545F491u;  // a fixed xorshift sequence

  // Tracking, while trackSeconds_ >= 0: the next read's latch goes to
  // targetNs_, in the window of windowNs_ from windowStartNs_ that holds
  // the tick after which the chip reads trackSeconds_.
  int64_t trackSeconds_ = -1;
  int64_t targetNs_ = 0;
  int64_t windowStartNs_ = 0;
  int64_t windowNs_ = 0;
  // Where the latest ticks lie for certain: after fromNs, before toNs.
  struct Bound {
    int64_t chipSeconds;
    int64_t fromNs;
    int64_t toNs;
  };
  std::vector<Bound> bounds_;
  // The wire times of the latest reads of the seconds register.
  std::array<int64_t, kRecentWires> recentWiresNs_{};
  int64_t wireCount_ = 0;
  int64_t askedAtNs_ = -1;  // when NextPollDelayNs asked the front end back
  int64_t earlyNs_ = 0;     // how much earlier than each read's moment it asks
  int sameSide_ = 0;        // tracking reads in a row on one side (+ new second, - old)
  int widen_ = 1;           // the window's factor after slips
  // The check read, while checkAtNs_ > 0: due then, in the second before
  // trackSeconds_; tracked ticks since the last one.
  int64_t checkAtNs_ = 0;
  int sinceCheck_ = 0;
  size_t checkedTicks_ = 0;  // the ticks before this index were confirmed by a whole read
};

}  // namespace chipops
