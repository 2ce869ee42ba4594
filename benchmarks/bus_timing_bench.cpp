// Bus timing of whole transactions on the simulated bench, as ratios measured
// in one run (so a busy machine shifts all figures alike):
//
//   half_period_ratio  median SCL-high pulse while bytes are clocked, from the
//                      bench's trace, over the 5 us target
//   read70_ratio       wall time of a 70-byte ReadBuffer over its ideal time
//   write56_ratio      wall time of a 56-byte SendBuffer over its ideal time
//
// The ideal time of a transaction is its number of Delay() calls times 5 us
// plus its 10 ms pauses; what it costs beyond that is the port accesses of
// every line change (each a read and a write of the data register).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "HoraluxHardware.h"
#include "wirelink.h"

namespace {

constexpr double kHalfPeriodNs = 5000.0;
constexpr int kRamBytes = HORALUX_RAM_LAST - HORALUX_RAM_FIRST + 1;
constexpr double kStopPauseNs = 10e6;

// Delay() calls of each bus step, when every acknowledge comes at its first sample.
constexpr int kStartDelays = 4;
constexpr int kStopDelays = 4;
constexpr int kPutByteDelays = 8 * 3;
constexpr int kCheckAckDelays = 3;
constexpr int kGetByteDelays = 8 * 2;
constexpr int kSendAckDelays = 3;
constexpr int kByteOut = kPutByteDelays + kCheckAckDelays;

double IdealReadNs(int count) {
  const int delays = kStartDelays + 2 * kByteOut + kStartDelays + kByteOut + count * kGetByteDelays +
                     (count - 1) * kSendAckDelays + kStopDelays;
  return delays * kHalfPeriodNs + kStopPauseNs;
}

double IdealWriteNs(int count) {
  const int groups = (count + 3) / 4;
  const int delays = groups * (kStartDelays + 2 * kByteOut + kStopDelays) + count * kByteOut + kStopDelays;
  return delays * kHalfPeriodNs + (groups + 1) * kStopPauseNs;
}

std::string g_tracePath;

// Lengths of every SCL-high pulse in the trace, in ns.
std::vector<double> SclHighPulses(const std::string& path) {
  std::ifstream trace(path);
  std::string line;
  long long now = 0;
  long long rose = -1;
  std::vector<double> pulses;
  while (std::getline(trace, line)) {
    if (line.empty()) continue;
    if (line[0] == '#') {
      now = std::stoll(line.substr(1));
    } else if (line == "1!") {
      rose = now;
    } else if (line == "0!" && rose >= 0) {
      pulses.push_back(static_cast<double>(now - rose));
      rose = -1;
    }
  }
  return pulses;
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

template <typename Transfer>
double SecondsOf(Transfer transfer) {
  const auto start = std::chrono::steady_clock::now();
  transfer();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

BusHandle OpenBench(benchmark::State& state) {
  BusHandle bus = nullptr;
  if (Initialize(HORALUX_PORT_BASE_DEFAULT, &bus) != WIRELINK_SUCCESS) {
    state.SkipWithError("the simulated bench did not open");
  }
  return bus;
}

// Runs first, while the trace holds nothing but whole-chip reads.
void BM_HalfBitPeriod(benchmark::State& state) {
  BusHandle bus = OpenBench(state);
  if (bus == nullptr) return;
  uint8_t registers[HORALUX_REGISTER_COUNT];
  for (auto _ : state) {
    if (ReadBuffer(bus, 0, 0, registers, HORALUX_REGISTER_COUNT, nullptr, 0) != WIRELINK_SUCCESS)
      state.SkipWithError("read failed");
  }
  UnInitialize(&bus);  // completes the trace
  const double medianNs = Median(SclHighPulses(g_tracePath));
  state.counters["half_period_ns"] = medianNs;
  state.counters["half_period_ratio"] = medianNs / kHalfPeriodNs;
}
BENCHMARK(BM_HalfBitPeriod)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_Read70(benchmark::State& state) {
  BusHandle bus = OpenBench(state);
  if (bus == nullptr) return;
  uint8_t registers[HORALUX_REGISTER_COUNT];
  double seconds = 0;
  for (auto _ : state) {
    seconds += SecondsOf([&] { ReadBuffer(bus, 0, 0, registers, HORALUX_REGISTER_COUNT, nullptr, 0); });
  }
  UnInitialize(&bus);
  const double wallNs = seconds * 1e9 / static_cast<double>(state.iterations());
  state.counters["ideal_ms"] = IdealReadNs(HORALUX_REGISTER_COUNT) / 1e6;
  state.counters["read70_ratio"] = wallNs / IdealReadNs(HORALUX_REGISTER_COUNT);
}
BENCHMARK(BM_Read70)->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_Write56(benchmark::State& state) {
  BusHandle bus = OpenBench(state);
  if (bus == nullptr) return;
  std::vector<uint8_t> ram(kRamBytes);
  for (size_t i = 0; i < ram.size(); ++i) ram[i] = static_cast<uint8_t>(i);
  double seconds = 0;
  for (auto _ : state) {
    seconds += SecondsOf([&] { SendBuffer(bus, 0, HORALUX_RAM_FIRST, ram.data(), kRamBytes, nullptr, 0); });
  }
  UnInitialize(&bus);
  const double wallNs = seconds * 1e9 / static_cast<double>(state.iterations());
  state.counters["ideal_ms"] = IdealWriteNs(kRamBytes) / 1e6;
  state.counters["write56_ratio"] = wallNs / IdealWriteNs(kRamBytes);
}
BENCHMARK(BM_Write56)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  char folder[] = "/tmp/bus-timing-XXXXXX";
  if (mkdtemp(folder) == nullptr) return 1;
  g_tracePath = std::string(folder) + "/bus.vcd";
  setenv("WIRELINK_BACKEND", "sim", 1);
  setenv("WIRELINK_SIM_TRACE", g_tracePath.c_str(), 1);
  unsetenv("WIRELINK_SIM_STATE");
  unsetenv("WIRELINK_SIM_FAULT");

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  std::remove(g_tracePath.c_str());
  rmdir(folder);
  return 0;
}
