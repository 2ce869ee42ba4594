// How close one calibrated Delay() comes to its target of half a bit period
// at 100 kHz (5 us). Reported as a ratio, so that a busy machine shows up as
// noise around 1.0 rather than as a different absolute figure.
#include <benchmark/benchmark.h>

#include <chrono>

#include "LptDevice.h"

namespace {

constexpr double kTargetNs = 5000.0;

void BM_CalibratedDelay(benchmark::State& state) {
  wirelink::LptDevice device;  // calibrates for 100 kHz; the port stays closed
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
  state.counters["ratio_to_5us"] = totalNs / static_cast<double>(delays) / kTargetNs;
}
BENCHMARK(BM_CalibratedDelay)->Iterations(20000)->Repetitions(3)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
