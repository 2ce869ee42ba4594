// How close one calibrated Delay() comes to its target of half a bit period
// (the hardware header's HORALUX_HALF_PERIOD_NS, 5 us at 100 kHz), and what
// its floor costs. Reported as ratios, so that a
// busy machine shows up as noise around 1.0 rather than as a different
// absolute figure.
//
//   BM_CalibratedDelay  the calibrated loop with the monotonic floor under it
//   BM_FloorAlone       a delay whose loop runs no iterations: the floor alone
//   BM_ClockRead        one reading of the monotonic clock; a delay reads it
//                       once before its loop and at least once after
#include <benchmark/benchmark.h>

#include <chrono>

#include "BusClock.h"
#include "HoraluxHardware.h"
#include "LptDevice.h"

namespace {

constexpr double kTargetNs = HORALUX_HALF_PERIOD_NS;

void MeasureDelays(benchmark::State& state, wirelink::LptDevice& device) {
  double totalNs = 0;
  int64_t delays = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    device.Delay();
    const auto end = std::chrono::steady_clock::now();
    totalNs += std::chrono::duration<double, std::nano>(end - start).count();
    ++delays;
  }
  state.counters["delay_count"] = device.DelayCount();
  state.counters["delay_ns"] = totalNs / static_cast<double>(delays);
  state.counters["ratio_to_half_period"] = totalNs / static_cast<double>(delays) / kTargetNs;
}

void BM_CalibratedDelay(benchmark::State& state) {
  wirelink::LptDevice device;  // calibrates for the bus frequency; the port stays closed
  MeasureDelays(state, device);
}
BENCHMARK(BM_CalibratedDelay)->Iterations(20000)->Repetitions(3)->ReportAggregatesOnly(true);

void BM_FloorAlone(benchmark::State& state) {
  wirelink::LptDevice device(0, [](uint32_t) {});
  MeasureDelays(state, device);
}
BENCHMARK(BM_FloorAlone)->Iterations(20000)->Repetitions(3)->ReportAggregatesOnly(true);

void BM_ClockRead(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(wirelink::MonotonicNs());
  }
}
BENCHMARK(BM_ClockRead)->Repetitions(3)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
