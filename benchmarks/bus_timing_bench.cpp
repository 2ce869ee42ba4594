// Bus timing of whole transactions on the simulated bench, as ratios measured
// in one run (so a busy machine shifts all figures alike), and the shortest
// SCL phases the chip sees:
//
//   half_period_ratio  median SCL-high phase while bytes are clocked, from the
//                      bench's trace, over the half period (5 us)
//   min_high_ns        shortest SCL-high phase of the trace (standard mode:
//                      at least 4.0 us), high_below_min how many were shorter
//   min_low_ns         shortest SCL-low phase (at least 4.7 us),
//                      low_below_min how many were shorter
//   read70_ratio       wall time of a 70-byte ReadBuffer over its ideal time
//   write56_ratio      wall time of a 56-byte SendBuffer over its ideal time
//   ns_per_access      what the run cost beyond its ideal time, per port access
//   scan_ms            wall time of a scan of the 112 addresses 0x08-0x77, one
//                      address-only write each with no rest after its STOP
//   scan_ratio         that time over the scan's wire time (its Delay() calls
//                      times the half period); the scan's SCL phases are
//                      checked against standard mode as the others are
//
// The ideal time of a transaction is its number of Delay() calls times the
// half period plus its pauses after each STOP; what it costs beyond that is
// its port accesses: a read and a write of the data register for every line
// change, and a status read for every acknowledge, every bit read and the
// check that SDA is free before each transaction.
//
// --stress[=RUNS] (default 20) instead keeps every core busy with a spinning
// helper process and makes RUNS runs in a row, each a fresh process that
// calibrates under that load and reads and writes the chip; it prints each
// run's figures and the worst of all, and exits 1 when any SCL phase was
// shorter than standard mode allows.
//
// The timing figures (half period, standard mode's minima, the write group,
// the pause) are the hardware header's.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "HoraluxHardware.h"
#include "wirelink.h"

namespace {

constexpr double kHalfPeriodNs = HORALUX_HALF_PERIOD_NS;
constexpr int kRamBytes = HORALUX_RAM_SIZE;
constexpr double kStopPauseNs = HORALUX_STOP_PAUSE_MS * 1e6;
constexpr double kMinHighNs = HORALUX_SCL_HIGH_MIN_NS;
constexpr double kMinLowNs = HORALUX_SCL_LOW_MIN_NS;
constexpr int kGroupBytes = HORALUX_WRITE_GROUP_BYTES;

// What one bus step costs when every acknowledge comes at its first sample:
// Delay() calls, pauses after a STOP and port accesses (two per line change).
struct Cost {
  int delays = 0;
  int pauses = 0;
  int accesses = 0;

  Cost operator+(const Cost& other) const {
    return {delays + other.delays, pauses + other.pauses, accesses + other.accesses};
  }
  Cost operator*(int times) const { return {delays * times, pauses * times, accesses * times}; }
  double IdealNs() const { return delays * kHalfPeriodNs + pauses * kStopPauseNs; }
};

constexpr int kLineChange = 2;
const Cost kBusCheck{0, 0, 1};  // one status read: SDA is free
const Cost kStart{4, 0, 4 * kLineChange};
const Cost kStop{4, 1, 4 * kLineChange};
const Cost kPutByte{8 * 3, 0, (8 * 3 + 1) * kLineChange};
const Cost kCheckAck{3, 0, 3 * kLineChange + 1};
const Cost kGetByte{8 * 2, 0, (8 * 2 + 1) * kLineChange + 8};
const Cost kSendAck{3, 0, 4 * kLineChange};
const Cost kByteOut = kPutByte + kCheckAck;
const Cost kStopWithoutRest{4, 0, 4 * kLineChange};

Cost ReadCost(int count) {
  return kBusCheck + kStart + kByteOut * 2 + kStart + kByteOut + kGetByte * count + kSendAck * (count - 1) + kStop;
}

Cost WriteCost(int count) {
  const int groups = (count + kGroupBytes - 1) / kGroupBytes;
  return (kBusCheck + kStart + kByteOut * 2 + kStop) * groups + kByteOut * count + kStop;
}

// The SCL phases of a trace, in ns.
struct Phases {
  std::vector<double> high;
  std::vector<double> low;
};

// From the trace's header: the identifier of the wire named scl, and the
// nanoseconds of one timestamp step (0 for a timescale it does not know).
std::string SclId(std::ifstream& trace, long long& stepNs) {
  std::string line;
  std::string id;
  stepNs = 0;
  while (std::getline(trace, line) && line.rfind("$enddefinitions", 0) != 0) {
    char wire[16];
    char name[16];
    char unit[4];
    long long count = 0;
    if (std::sscanf(line.c_str(), "$var wire 1 %15s %15s $end", wire, name) == 2 && std::strcmp(name, "scl") == 0) {
      id = wire;
    } else if (std::sscanf(line.c_str(), "$timescale %lld%3s $end", &count, unit) == 2) {
      stepNs = std::strcmp(unit, "ns") == 0 ? count : std::strcmp(unit, "us") == 0 ? count * 1000 : 0;
    }
  }
  return stepNs > 0 ? id : "";
}

Phases SclPhases(const std::string& path) {
  std::ifstream trace(path);
  long long stepNs = 0;
  const std::string scl = SclId(trace, stepNs);
  Phases phases;
  std::string line;
  long long now = 0;
  long long changed = -1;  // time of SCL's last change, once seen
  while (!scl.empty() && std::getline(trace, line)) {
    if (line.empty()) continue;
    if (line[0] == '#') {
      now = std::stoll(line.substr(1)) * stepNs;
    } else if ((line[0] == '0' || line[0] == '1') && line.compare(1, std::string::npos, scl) == 0) {
      if (changed >= 0) {
        (line[0] == '0' ? phases.high : phases.low).push_back(static_cast<double>(now - changed));
      }
      changed = now;
    }
  }
  return phases;
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

double Shortest(const std::vector<double>& values) {
  return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

long Below(const std::vector<double>& values, double limitNs) {
  return std::count_if(values.begin(), values.end(), [limitNs](double ns) { return ns < limitNs; });
}

// The figures of one trace.
struct Figures {
  double medianHighNs = 0;
  double minHighNs = 0;
  double minLowNs = 0;
  long highBelow = 0;
  long lowBelow = 0;
  long phases = 0;
};

Figures FiguresOf(const std::string& tracePath) {
  const Phases phases = SclPhases(tracePath);
  Figures figures;
  figures.medianHighNs = Median(phases.high);
  figures.minHighNs = Shortest(phases.high);
  figures.minLowNs = Shortest(phases.low);
  figures.highBelow = Below(phases.high, kMinHighNs);
  figures.lowBelow = Below(phases.low, kMinLowNs);
  figures.phases = static_cast<long>(phases.high.size() + phases.low.size());
  return figures;
}

template <typename Transfer>
double SecondsOf(Transfer transfer) {
  const auto start = std::chrono::steady_clock::now();
  transfer();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string g_tracePath;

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
  const Figures figures = FiguresOf(g_tracePath);
  state.counters["half_period_ns"] = figures.medianHighNs;
  state.counters["half_period_ratio"] = figures.medianHighNs / kHalfPeriodNs;
  state.counters["min_high_ns"] = figures.minHighNs;
  state.counters["min_low_ns"] = figures.minLowNs;
  state.counters["high_below_min"] = static_cast<double>(figures.highBelow);
  state.counters["low_below_min"] = static_cast<double>(figures.lowBelow);
}
BENCHMARK(BM_HalfBitPeriod)->Iterations(5)->Unit(benchmark::kMillisecond);

void ReportAgainstIdeal(benchmark::State& state, double seconds, const Cost& cost, const char* ratioName) {
  const double wallNs = seconds * 1e9 / static_cast<double>(state.iterations());
  state.counters["ideal_ms"] = cost.IdealNs() / 1e6;
  state.counters[ratioName] = wallNs / cost.IdealNs();
  state.counters["ns_per_access"] = (wallNs - cost.IdealNs()) / cost.accesses;
}

void BM_Read70(benchmark::State& state) {
  BusHandle bus = OpenBench(state);
  if (bus == nullptr) return;
  uint8_t registers[HORALUX_REGISTER_COUNT];
  double seconds = 0;
  for (auto _ : state) {
    seconds += SecondsOf([&] { ReadBuffer(bus, 0, 0, registers, HORALUX_REGISTER_COUNT, nullptr, 0); });
  }
  UnInitialize(&bus);
  ReportAgainstIdeal(state, seconds, ReadCost(HORALUX_REGISTER_COUNT), "read70_ratio");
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
  ReportAgainstIdeal(state, seconds, WriteCost(kRamBytes), "write56_ratio");
}
BENCHMARK(BM_Write56)->Iterations(5)->Unit(benchmark::kMillisecond);

constexpr int kScanFirst = 0x08;
constexpr int kScanLast = 0x77;

// Every address answers or not in the same steps: its START, the address
// byte and its acknowledge, and the STOP, here without the rest after it.
Cost ScanCost() { return (kBusCheck + kStart + kByteOut + kStopWithoutRest) * (kScanLast - kScanFirst + 1); }

void BM_Scan112(benchmark::State& state) {
  BusHandle bus = OpenBench(state);
  if (bus == nullptr) return;
  WirelinkTransferOptions options;
  WirelinkTransferOptionsInit(&options);
  options.pauseAfterStopUs = 0;
  int present = 0;
  double seconds = 0;
  for (auto _ : state) {
    present = 0;
    seconds += SecondsOf([&] {
      for (int address = kScanFirst; address <= kScanLast; ++address) {
        const WirelinkMessage probe{static_cast<uint16_t>(address), 0, 0, nullptr};
        if (WirelinkTransfer(bus, &probe, 1, &options, nullptr) == WIRELINK_SUCCESS) ++present;
      }
    });
  }
  UnInitialize(&bus);
  if (present != 1) state.SkipWithError("the scan did not find the chip alone");
  const double wallNs = seconds * 1e9 / static_cast<double>(state.iterations());
  state.counters["scan_ms"] = wallNs / 1e6;
  state.counters["wire_ms"] = ScanCost().IdealNs() / 1e6;
  state.counters["scan_ratio"] = wallNs / ScanCost().IdealNs();
  const Figures figures = FiguresOf(g_tracePath);
  state.counters["min_high_ns"] = figures.minHighNs;
  state.counters["min_low_ns"] = figures.minLowNs;
  state.counters["high_below_min"] = static_cast<double>(figures.highBelow);
  state.counters["low_below_min"] = static_cast<double>(figures.lowBelow);
}
BENCHMARK(BM_Scan112)->Iterations(5)->Unit(benchmark::kMillisecond);

// ---- stress mode

// Spins until killed, or until its parent dies.
pid_t StartSpinner() {
  const pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    for (volatile unsigned long spin = 0;; spin = spin + 1) {
    }
  }
  return pid;
}

// One run in a fresh process (so it calibrates afresh, under the load):
// three whole-chip reads and a RAM write, then the figures of its trace.
bool StressRun(const std::string& tracePath, Figures& figures) {
  int channel[2];
  if (pipe(channel) != 0) return false;
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    close(channel[0]);
    setenv("WIRELINK_SIM_TRACE", tracePath.c_str(), 1);
    BusHandle bus = nullptr;
    bool ok = Initialize(HORALUX_PORT_BASE_DEFAULT, &bus) == WIRELINK_SUCCESS;
    uint8_t registers[HORALUX_REGISTER_COUNT];
    for (int i = 0; ok && i < 3; ++i) {
      ok = ReadBuffer(bus, 0, 0, registers, HORALUX_REGISTER_COUNT, nullptr, 0) == WIRELINK_SUCCESS;
    }
    ok = ok && SendBuffer(bus, 0, HORALUX_RAM_FIRST, registers + HORALUX_RAM_FIRST, kRamBytes, nullptr, 0) ==
                   WIRELINK_SUCCESS;
    UnInitialize(&bus);
    const Figures measured = FiguresOf(tracePath);
    const bool sent = ok && write(channel[1], &measured, sizeof measured) == static_cast<ssize_t>(sizeof measured);
    _exit(sent ? 0 : 1);
  }
  close(channel[1]);
  const bool received = read(channel[0], &figures, sizeof figures) == static_cast<ssize_t>(sizeof figures);
  close(channel[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  std::remove(tracePath.c_str());
  return received && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int Stress(int runs, const std::string& folder) {
  const long cores = std::max(1L, sysconf(_SC_NPROCESSORS_ONLN));
  std::vector<pid_t> spinners;
  for (long i = 0; i < cores; ++i) spinners.push_back(StartSpinner());
  std::printf("%d runs, %ld cores kept busy by spinning helpers\n", runs, cores);
  std::printf("run  median high/half period  shortest high (us)  shortest low (us)  high<%.1fus  low<%.1fus  phases\n",
              kMinHighNs / 1000, kMinLowNs / 1000);

  Figures worst;
  worst.minHighNs = worst.minLowNs = 1e18;
  int failed = 0;
  for (int run = 1; run <= runs; ++run) {
    Figures figures;
    if (!StressRun(folder + "/run.vcd", figures)) {
      std::printf("%3d  failed\n", run);
      ++failed;
      continue;
    }
    std::printf("%3d  %24.3f  %18.2f  %17.2f  %10ld  %9ld  %6ld\n", run, figures.medianHighNs / kHalfPeriodNs,
                figures.minHighNs / 1000, figures.minLowNs / 1000, figures.highBelow, figures.lowBelow, figures.phases);
    worst.medianHighNs = std::max(worst.medianHighNs, figures.medianHighNs);
    worst.minHighNs = std::min(worst.minHighNs, figures.minHighNs);
    worst.minLowNs = std::min(worst.minLowNs, figures.minLowNs);
    worst.highBelow += figures.highBelow;
    worst.lowBelow += figures.lowBelow;
    worst.phases += figures.phases;
  }
  for (const pid_t pid : spinners) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  if (failed == runs) return 1;
  std::printf(
      "worst of %d runs: median high %.3f x %.1f us, shortest high %.2f us, shortest low %.2f us; "
      "%ld of %ld phases below the limits (%ld high < %.1f us, %ld low < %.1f us)%s\n",
      runs - failed, worst.medianHighNs / kHalfPeriodNs, kHalfPeriodNs / 1000, worst.minHighNs / 1000,
      worst.minLowNs / 1000, worst.highBelow + worst.lowBelow, worst.phases, worst.highBelow, kMinHighNs / 1000,
      worst.lowBelow, kMinLowNs / 1000, failed > 0 ? "; some runs failed" : "");
  return worst.highBelow + worst.lowBelow == 0 && failed == 0 ? 0 : 1;
}

// --stress or --stress=RUNS: the number of runs, else 0.
int StressRuns(int& argc, char** argv) {
  int runs = 0;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--stress") == 0) {
      runs = 20;
    } else if (std::strncmp(argv[i], "--stress=", 9) == 0) {
      runs = std::max(1, std::atoi(argv[i] + 9));
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  return runs;
}

}  // namespace

int main(int argc, char** argv) {
  char folder[] = "/tmp/bus-timing-XXXXXX";
  if (mkdtemp(folder) == nullptr) return 1;
  g_tracePath = std::string(folder) + "/bus.vcd";
  setenv("WIRELINK_BACKEND", "sim", 1);
  setenv("WIRELINK_SIM_TRACE", g_tracePath.c_str(), 1);
  setenv("WIRELINK_SIM_TRACE_STEP_NS", "1", 1);  // phases to the nanosecond
  unsetenv("WIRELINK_SIM_STATE");
  unsetenv("WIRELINK_SIM_FAULT");

  int result = 0;
  if (const int runs = StressRuns(argc, argv); runs > 0) {
    result = Stress(runs, folder);
  } else {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
  }

  std::remove(g_tracePath.c_str());
  rmdir(folder);
  return result;
}
