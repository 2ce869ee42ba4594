#include "DriftMeter.h"

#include <algorithm>

#include "ClockRules.h"
#include "uDevice.h"

namespace chipops {
namespace {

constexpr int kClockRegisters = udevice::RegYear - udevice::RegSeconds + 1;  // 0..6
constexpr int64_t kNsPerSecond = 1000000000;

int64_t ChipSeconds(const udevice::RegisterImage& image) {
  udevice::ClockRecord record{};
  udevice::DecodeClock(image, record);
  if (!IsValidClock(record)) return -1;
  return CivilSeconds(record.Year + 2000, record.Month, record.Day, Hour24(record), record.Minute, record.Second);
}

bool Usable(const DriftSample& sample) { return sample.result == WIRELINK_SUCCESS && sample.chipSeconds >= 0; }

}  // namespace

int32_t DriftMeter::Poll() {
  DriftSample sample;
  sample.startNs = clocks_.MonotonicNs();
  sample.systemNs = clocks_.CivilNs();
  udevice::RegisterImage image{};
  sample.result = link_.ReadWithRetries(udevice::RegSeconds, image.data(), kClockRegisters);
  sample.endNs = clocks_.MonotonicNs();
  if (sample.result == WIRELINK_SUCCESS) sample.chipSeconds = ChipSeconds(image);

  // The chip latched its registers after the previous read began and before
  // this one's closing pause: the tick lies in between. Both latches come
  // at the same early point of their transfers, so the middle of the two
  // starts estimates the tick, late by that constant, which the rate does
  // not see. A read that took long (retried, or the process preempted) has
  // an unknown latch and gives no tick.
  if (!samples_.empty()) {
    const DriftSample& before = samples_.back();
    const int64_t latestNs = sample.endNs - kReadPauseNs;
    if (Usable(before) && Usable(sample) && sample.chipSeconds != before.chipSeconds &&
        latestNs - before.startNs <= kMaxBracketNs) {
      Tick tick;
      tick.monotonicNs = before.startNs + (sample.startNs - before.startNs) / 2;
      tick.systemNs = sample.systemNs + (tick.monotonicNs - sample.startNs);
      tick.chipSeconds = sample.chipSeconds;
      sample.tick = static_cast<int>(ticks_.size());
      ticks_.push_back(tick);
    }
  }
  samples_.push_back(sample);
  return sample.result;
}

int64_t DriftMeter::NextPollDelayNs() {
  if (ticks_.size() < 2 || samples_.empty() || !Usable(samples_.back())) return 0;
  // The chip's second from the ticks so far; a chip that is far off (or was
  // set meanwhile) falls back to the nominal second.
  const Tick& first = ticks_.front();
  const Tick& last = ticks_.back();
  int64_t periodNs = kNsPerSecond;
  if (last.chipSeconds > first.chipSeconds) {
    periodNs = (last.monotonicNs - first.monotonicNs) / (last.chipSeconds - first.chipSeconds);
    if (periodNs < kNsPerSecond * 8 / 10 || periodNs > kNsPerSecond * 12 / 10) periodNs = kNsPerSecond;
  }
  const int64_t secondsAhead = samples_.back().chipSeconds + 1 - last.chipSeconds;
  if (secondsAhead < 1 || secondsAhead > 2) return 0;  // lost track: look for the next tick
  if (samples_.back().chipSeconds == last.chipSeconds && samples_.size() > 1 &&
      samples_[samples_.size() - 2].chipSeconds != last.chipSeconds) {
    // Just past a tick: a new dither for the next one.
    dither_ ^= dither_ << 13;
    dither_ ^= dither_ >> 17;
    dither_ ^= dither_ << 5;
  }
  const int64_t leadNs = kTickLeadNs + static_cast<int64_t>(dither_ % static_cast<uint32_t>(kLeadDitherNs));
  const int64_t startNs = last.monotonicNs + secondsAhead * periodNs - leadNs;
  return std::max<int64_t>(0, startNs - clocks_.MonotonicNs());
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
  for (const DriftSample& sample : samples_)
    busNs += std::max<int64_t>(0, sample.endNs - sample.startNs - kReadPauseNs);
  return static_cast<double>(busNs) / static_cast<double>(samples_.back().endNs - samples_.front().startNs);
}

}  // namespace chipops
