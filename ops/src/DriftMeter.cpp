#include "DriftMeter.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <limits>
#include <optional>
#include <thread>

#include "ClockRules.h"
#include "TickForecast.h"
#include "uDevice.h"

namespace chipops {
namespace {

constexpr int kClockRegisters = udevice::RegYear - udevice::RegSeconds + 1;  // 0..6
constexpr int64_t kNsPerSecond = 1000000000;
// Half a read of the seconds register on the wire at 100 kHz, until the
// latest reads of it say better.
constexpr int64_t kNominalHalfWireNs = 200000;
// Waiting for a tracking read's moment: naps of at most kNapNs, then a spin
// for the last kSpinNs.
constexpr int64_t kNapNs = 500000;
constexpr int64_t kSpinNs = 300000;

bool Usable(const DriftSample& sample) { return sample.result == WIRELINK_SUCCESS && sample.chipSeconds >= 0; }

int64_t SecondOfMinute(int64_t chipSeconds) { return (chipSeconds % 60 + 60) % 60; }

// The library reports each byte of a read as it comes in, on the caller's
// thread: the last one's moment is the end of the transfer on the wire,
// before the closing pause, whose length the system's scheduler decides.
thread_local SystemClocks* tClocks = nullptr;
thread_local int64_t tLastByteNs = -1;
thread_local bool tUrgentToLastByte = false;

void WIRELINK_CALL NoteByte(uint32_t index, uint32_t count, int32_t) {
  if (index == count && tClocks != nullptr) {
    tLastByteNs = tClocks->MonotonicNs();
    if (tUrgentToLastByte) tClocks->EndUrgent();  // the read's moments are known: the rest may wait
  }
}

// Ends the urgent span however the read ends (an exception included).
class UrgentSpan {
 public:
  explicit UrgentSpan(SystemClocks& clocks) : clocks_(clocks) {}
  ~UrgentSpan() { clocks_.EndUrgent(); }
  UrgentSpan(const UrgentSpan&) = delete;
  UrgentSpan& operator=(const UrgentSpan&) = delete;

 private:
  SystemClocks& clocks_;
};

}  // namespace

void SystemClocks::WaitUntil(int64_t monotonicNs) {
  for (int64_t nowNs = MonotonicNs(); nowNs < monotonicNs; nowNs = MonotonicNs()) {
    // Short naps rather than a spin: on a busy machine a process that has
    // spun for long is the first the scheduler puts aside.
    if (monotonicNs - nowNs > kSpinNs) {
      std::this_thread::sleep_for(std::chrono::nanoseconds(std::min(monotonicNs - nowNs - kSpinNs, kNapNs)));
    }
  }
}

int32_t DriftMeter::Poll() {
  const bool check = checkAtNs_ > 0;
  const bool tracking = !check && trackSeconds_ >= 0;
  const int64_t calledNs = clocks_.MonotonicNs();
  if (askedAtNs_ >= 0) {
    const int64_t lateNs = std::max<int64_t>(0, calledNs - askedAtNs_);
    earlyNs_ = std::min(kMaxEarlyNs, std::max(earlyNs_ - earlyNs_ / 8, 2 * lateNs));
    askedAtNs_ = -1;
  }
  std::optional<UrgentSpan> urgent;
  if (tracking) {
    // The chip latches its registers at the repeated START, about half way
    // through a read of one register: start half a read before the target.
    // Only a caller on schedule waits; one far too early reads at once, and
    // that read gives no tick.
    const int64_t startAtNs = targetNs_ - HalfWireNs();
    if (startAtNs - calledNs <= earlyNs_ + 5 * kTrackLeadNs) {
      // A connection the front end still has to open is opened before the
      // urgent span, not in it.
      settings_.Handle();
      urgent.emplace(clocks_);
      clocks_.BeginUrgent();
      clocks_.WaitUntil(startAtNs);
    }
  } else if (!check) {
    settings_.Handle();
    urgent.emplace(clocks_);
    clocks_.BeginUrgent();
  }

  DriftSample sample;
  sample.registers = tracking ? 1 : kClockRegisters;
  udevice::RegisterImage image{};
  sample.systemNs = clocks_.CivilNs();
  sample.startNs = clocks_.MonotonicNs();
  tClocks = &clocks_;
  tLastByteNs = -1;
  tUrgentToLastByte = tracking;
  sample.result =
      link_.ReadWithRetries(udevice::RegSeconds, image.data(), static_cast<uint32_t>(sample.registers), NoteByte, 0);
  sample.endNs = clocks_.MonotonicNs();
  tClocks = nullptr;
  urgent.reset();
  // A library that reports no progress: its pause is taken as exact.
  sample.wireEndNs =
      tLastByteNs >= sample.startNs ? tLastByteNs : std::max(sample.startNs, sample.endNs - kReadPauseNs);

  if (tracking) {
    Track(sample, image[0]);
  } else {
    if (sample.result == WIRELINK_SUCCESS) sample.chipSeconds = ChipSeconds(image);
    if (check) {
      Check(sample);
    } else {
      Bracket(sample);
    }
  }
  samples_.push_back(sample);
  if (!check && !tracking && trackSeconds_ < 0 && Usable(sample) && AgreesWithForecast(sample)) {
    checkedTicks_ = ticks_.size();  // bracketed with the whole time read: trusted
    PlanTracking(sample.chipSeconds + 1);
  }
  return sample.result;
}

bool DriftMeter::AgreesWithForecast(const DriftSample& sample) {
  // The chip's time read lies between the forecast ticks around it; if not,
  // the chip was set, and tracking waits for ticks after that.
  const TickForecast begun = ForecastTick(ticks_, sample.chipSeconds);
  const TickForecast ends = ForecastTick(ticks_, sample.chipSeconds + 1);
  const int64_t latchNs = sample.startNs + HalfWireNs();
  return begun.valid && ends.valid && latchNs >= begun.monotonicNs - kMaxWindowNs &&
         latchNs <= ends.monotonicNs + kMaxWindowNs;
}

void DriftMeter::Bracket(DriftSample& sample) {
  // The chip latched its registers after the previous read began and before
  // this one's last byte: the tick lies in between, evenly anywhere, as the
  // reads began at a dithered moment. Both latches come at the repeated
  // START, as early in a read of registers 0-6 as in one of the seconds
  // register alone, so their middle is the tick, as a tracking read has it.
  // Whatever held a read up (a retry, the process preempted) only widens
  // the window, which the fit weighs in.
  if (samples_.empty()) return;
  const DriftSample& before = samples_.back();
  // A tick that tracking already placed (its read saw the old second just
  // before tracking gave up) is not taken twice.
  const bool known = !ticks_.empty() && ticks_.back().chipSeconds == sample.chipSeconds;
  if (Usable(before) && Usable(sample) && sample.chipSeconds != before.chipSeconds && !known &&
      sample.wireEndNs - before.startNs <= kMaxBracketNs) {
    Tick tick;
    tick.monotonicNs = before.startNs + (sample.startNs - before.startNs) / 2 + HalfWireNs();
    tick.systemNs = sample.systemNs + (tick.monotonicNs - sample.startNs);
    tick.chipSeconds = sample.chipSeconds;
    tick.windowNs = sample.wireEndNs - before.startNs;
    sample.tick = static_cast<int>(ticks_.size());
    ticks_.push_back(tick);
    AddBound(tick.chipSeconds, before.startNs, sample.wireEndNs);
  }
}

void DriftMeter::Track(DriftSample& sample, uint8_t secondsRegister) {
  const int64_t seconds = trackSeconds_;
  if (sample.result != WIRELINK_SUCCESS) {
    PlanTracking(seconds + 1);  // a chip that does not answer now may later: the forecast holds meanwhile
    return;
  }
  uint8_t second = 0;
  bool flag = false;
  udevice::DecodeSeconds(secondsRegister, second, flag);
  if (second == SecondOfMinute(seconds)) {
    sample.chipSeconds = seconds;
  } else if (second == SecondOfMinute(seconds - 1)) {
    sample.chipSeconds = seconds - 1;
  } else {
    trackSeconds_ = -1;  // the chip's time moved: bracket afresh with the whole time
    bounds_.clear();
    return;
  }
  const int64_t wireNs = sample.wireEndNs - sample.startNs;
  recentWiresNs_[wireCount_++ % recentWiresNs_.size()] = wireNs;
  // How long this read took on the wire beside one unhurried read: a busy
  // machine slows every read alike (caches, a sibling core), which moves
  // nothing, while a read held up at one moment (preempted, or a retry) has
  // its latch anywhere in that time.
  const int64_t stretchNs = wireNs - 2 * HalfWireNs();
  // The latch, at the repeated START, comes half an unhurried read before
  // the last byte: the bits after it are clocked by the bus alone, while
  // the time before it also holds the transaction's setting up, whose
  // length varies (the check that the bus is free, a lock on the bench).
  // It is uncertain by the stretch.
  const int64_t latchNs = sample.wireEndNs - HalfWireNs();
  const bool sawNew = sample.chipSeconds == seconds;
  // The part of the window the read leaves to the tick, wherever the read
  // came: before the latch if it saw the new second, after it if not. None
  // left means the window did not hold the tick.
  const int64_t slackNs = kLatchSlackNs + std::abs(stretchNs);
  const int64_t fromNs = sawNew ? windowStartNs_ : std::max(windowStartNs_, latchNs - slackNs);
  const int64_t toNs = sawNew ? std::min(windowStartNs_ + windowNs_, latchNs + slackNs) : windowStartNs_ + windowNs_;
  if (fromNs > toNs) {
    Slipped();
  } else {
    AddBound(seconds, fromNs, toNs);
    // A tick from a read that was stretched by at most an eighth of the
    // window (or the floor), as its latch is known to that. While halving,
    // the middle of the part left; else half the window from the read,
    // which is fair however late the read came so long as the window,
    // moved by that lateness, still holds the tick: so the read must also
    // have come within an eighth of the window (or the floor) of where it
    // was placed. Its tick's window takes in twice the stretch.
    const bool halving = windowNs_ > kHalvingNs;
    const int64_t toleranceNs = std::max(kLateStartNs, windowNs_ / 8);
    const bool placed = latchNs - targetNs_ <= toleranceNs && targetNs_ - latchNs <= toleranceNs;
    const bool steady = std::abs(stretchNs) <= std::max(kStretchNs, windowNs_ / 8);
    if (steady && (halving || placed)) {
      Tick tick;
      if (halving) {
        tick.monotonicNs = fromNs + (toNs - fromNs) / 2;
        tick.windowNs = std::max(toNs - fromNs, kHalvingTickNs);
      } else {
        tick.monotonicNs = latchNs + (sawNew ? -windowNs_ / 2 : windowNs_ / 2);
        tick.windowNs = windowNs_ + 2 * std::abs(stretchNs);
      }
      tick.systemNs = sample.systemNs + (tick.monotonicNs - sample.startNs);
      tick.chipSeconds = seconds;
      sample.tick = static_cast<int>(ticks_.size());
      ticks_.push_back(tick);
      // A window that holds the tick puts it on either side of the read
      // alike; a long run on one side means it slipped.
      const int side = sawNew ? 1 : -1;
      if (sameSide_ * side > 0) {
        sameSide_ += side;
      } else {
        sameSide_ = side;
        widen_ = std::max(1, widen_ / 2);
      }
      if (sameSide_ * side >= kSameSideLimit) Slipped();
    }
  }
  const TickForecast forecast = ForecastTick(ticks_, seconds);
  PlanTracking(seconds + 1);
  if (trackSeconds_ >= 0 && forecast.valid && ++sinceCheck_ >= kCheckEvery) {
    sinceCheck_ = 0;
    checkAtNs_ = forecast.monotonicNs + kNsPerSecond / 2;
    if (checkAtNs_ >= targetNs_ - windowNs_) checkAtNs_ = 0;  // a chip far slow: no room this time
  }
}

void DriftMeter::Check(const DriftSample& sample) {
  checkAtNs_ = 0;
  if (!Usable(sample)) return;
  // The whole time read must be the second the forecast gives for the
  // moment of the read; if not, the chip's time was set. A chip set back by
  // a second reads as a tick not come yet, one set on by minutes as on
  // time: the ticks tracked since the last good check are not to be trusted.
  if (AgreesWithForecast(sample)) {
    checkedTicks_ = ticks_.size();
    return;
  }
  trackSeconds_ = -1;
  bounds_.clear();
  ticks_.resize(std::min(ticks_.size(), checkedTicks_));
  for (DriftSample& earlier : samples_)
    if (earlier.tick >= static_cast<int>(ticks_.size())) earlier.tick = -1;
}

void DriftMeter::Slipped() {
  widen_ = std::min(widen_ * 2, 64);
  sameSide_ = 0;
  bounds_.clear();
}

void DriftMeter::AddBound(int64_t chipSeconds, int64_t fromNs, int64_t toNs) {
  bounds_.erase(std::remove_if(bounds_.begin(), bounds_.end(),
                               [&](const Bound& bound) {
                                 return bound.chipSeconds >= chipSeconds ||
                                        bound.chipSeconds < chipSeconds - kBoundSeconds;
                               }),
                bounds_.end());
  bounds_.push_back({chipSeconds, fromNs, toNs});
}

bool DriftMeter::Bounded(int64_t chipSeconds, int64_t& fromNs, int64_t& toNs) {
  // Every two bounds bound the period between them; the period so bounded
  // carries each bound on to the tick asked for. Ticks a second apart on a
  // line: the range that leaves is all the tick may be. Returns false when
  // they contradict each other.
  int64_t shortestNs = 0, longestNs = 0;
  bool first = true;
  for (size_t j = 1; j < bounds_.size(); ++j) {
    for (size_t i = 0; i < j; ++i) {
      const int64_t seconds = bounds_[j].chipSeconds - bounds_[i].chipSeconds;
      // Rounded outwards (the spans are positive: a period near a second).
      const int64_t shortNs = (bounds_[j].fromNs - bounds_[i].toNs) / seconds - 1;
      const int64_t longNs = (bounds_[j].toNs - bounds_[i].fromNs) / seconds + 1;
      shortestNs = first ? shortNs : std::max(shortestNs, shortNs);
      longestNs = first ? longNs : std::min(longestNs, longNs);
      first = false;
    }
  }
  if (shortestNs > longestNs) return false;
  fromNs = std::numeric_limits<int64_t>::min();
  toNs = std::numeric_limits<int64_t>::max();
  for (const Bound& bound : bounds_) {
    const int64_t seconds = chipSeconds - bound.chipSeconds;
    fromNs = std::max(fromNs, bound.fromNs + seconds * shortestNs);
    toNs = std::min(toNs, bound.toNs + seconds * longestNs);
  }
  return fromNs <= toNs;
}

void DriftMeter::PlanTracking(int64_t fromSeconds) {
  trackSeconds_ = -1;
  const int64_t nowNs = clocks_.MonotonicNs();
  // The first tick still ahead of us; a front end that stopped calling for
  // a long while starts over with bracketing.
  for (int64_t seconds = fromSeconds; seconds < fromSeconds + 100; ++seconds) {
    // Where the latest ticks' bounds put it (certain), or else where the
    // line through the ticks forecasts it.
    int64_t fromNs = 0, toNs = 0;
    if (bounds_.size() >= 2 && seconds > bounds_.back().chipSeconds) {
      if (!Bounded(seconds, fromNs, toNs)) {
        Slipped();
        --seconds;  // this tick again, from the forecast alone
        continue;
      }
    } else {
      const TickForecast forecast = ForecastTick(ticks_, seconds);
      if (!forecast.valid) break;
      const int64_t forecastNs = std::max(kMinWindowNs, kWindowSigmas * forecast.sigmaNs * widen_);
      fromNs = forecast.monotonicNs - forecastNs / 2;
      toNs = fromNs + forecastNs;
    }
    if (toNs - fromNs > kMaxWindowNs) break;
    if (toNs - fromNs < kMinWindowNs) {
      const int64_t middleNs = fromNs + (toNs - fromNs) / 2;
      fromNs = middleNs - kMinWindowNs / 2;
      toNs = fromNs + kMinWindowNs;
    }
    if (fromNs - HalfWireNs() < nowNs) continue;
    trackSeconds_ = seconds;
    windowStartNs_ = fromNs;
    windowNs_ = toNs - fromNs;
    targetNs_ = windowNs_ > kHalvingNs
                    ? fromNs + windowNs_ / 2
                    : fromNs + static_cast<int64_t>(NextDither() % static_cast<uint32_t>(windowNs_ + 1));
    return;
  }
  bounds_.clear();  // bracketing afresh
}

int64_t DriftMeter::NextPollDelayNs() {
  const int64_t nowNs = clocks_.MonotonicNs();
  askedAtNs_ = -1;
  if (checkAtNs_ > 0) return std::max<int64_t>(0, checkAtNs_ - nowNs);
  const int64_t delayNs = trackSeconds_ >= 0 ? targetNs_ - HalfWireNs() - kTrackLeadNs - nowNs : BracketDelayNs();
  // Only a front end that waits can come back late.
  const int64_t askedNs = std::max<int64_t>(0, delayNs - earlyNs_);
  askedAtNs_ = askedNs > 0 ? nowNs + askedNs : -1;
  return askedNs;
}

int64_t DriftMeter::BracketDelayNs() {
  if (ticks_.size() < 2 || samples_.empty() || !Usable(samples_.back())) return 0;
  const DriftSample& latest = samples_.back();
  const Tick& last = ticks_.back();
  if (latest.chipSeconds == last.chipSeconds && samples_.size() > 1 &&
      samples_[samples_.size() - 2].chipSeconds != last.chipSeconds) {
    NextDither();  // just past a tick: a new dither for the next one
  }
  const int64_t leadNs = kTickLeadNs + static_cast<int64_t>(dither_ % static_cast<uint32_t>(kLeadDitherNs));
  // The next tick from the line through the ticks so far, when they agree
  // with the chip's time now; else from the chip's second between the first
  // and the last tick, or (far off, or set meanwhile) the nominal second.
  const TickForecast forecast = ForecastTick(ticks_, latest.chipSeconds + 1);
  if (forecast.valid && AgreesWithForecast(latest)) {
    return std::max<int64_t>(0, forecast.monotonicNs - leadNs - clocks_.MonotonicNs());
  }
  const Tick& first = ticks_.front();
  int64_t periodNs = kNsPerSecond;
  if (last.chipSeconds > first.chipSeconds) {
    periodNs = (last.monotonicNs - first.monotonicNs) / (last.chipSeconds - first.chipSeconds);
    if (periodNs < kNsPerSecond * 8 / 10 || periodNs > kNsPerSecond * 12 / 10) periodNs = kNsPerSecond;
  }
  const int64_t secondsAhead = latest.chipSeconds + 1 - last.chipSeconds;
  if (secondsAhead < 1 || secondsAhead > 2) return 0;  // lost track: look for the next tick
  const int64_t startNs = last.monotonicNs + secondsAhead * periodNs - leadNs;
  return std::max<int64_t>(0, startNs - clocks_.MonotonicNs());
}

int64_t DriftMeter::HalfWireNs() const {
  // The third quickest of the latest reads: the wire time as the machine
  // gives it now, which a few held up reads among them do not move.
  const size_t count = std::min(static_cast<size_t>(wireCount_), recentWiresNs_.size());
  if (count == 0) return kNominalHalfWireNs;
  std::array<int64_t, kRecentWires> wires = recentWiresNs_;
  const size_t rank = std::min<size_t>(2, count - 1);
  std::nth_element(wires.begin(), wires.begin() + static_cast<std::ptrdiff_t>(rank),
                   wires.begin() + static_cast<std::ptrdiff_t>(count));
  return wires[rank] / 2;
}

uint32_t DriftMeter::NextDither() {
  dither_ ^= dither_ << 13;
  dither_ ^= dither_ >> 17;
  dither_ ^= dither_ << 5;
  return dither_;
}

double DriftMeter::CallFraction() const {
  if (samples_.size() < 2) return 0;
  int64_t callNs = 0;
  for (const DriftSample& sample : samples_) callNs += sample.endNs - sample.startNs;
  return static_cast<double>(callNs) / static_cast<double>(samples_.back().endNs - samples_.front().startNs);
}

double DriftMeter::BusFraction() const {
  if (samples_.size() < 2) return 0;
  int64_t busNs = 0;
  for (const DriftSample& sample : samples_) busNs += sample.wireEndNs - sample.startNs;
  return static_cast<double>(busNs) / static_cast<double>(samples_.back().endNs - samples_.front().startNs);
}

}  // namespace chipops
