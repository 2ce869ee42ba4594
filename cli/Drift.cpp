// The measurement runs in the chip's shared operations (DriftMeter.h); this
// file times its reads, shows progress on a terminal, and reports.
#include "Drift.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "Bus.h"
#include "ClockInput.h"
#include "DriftMeter.h"
#include "HostClocks.h"
#include "SafeFile.h"

namespace horalux {
namespace {

constexpr int64_t kNsPerSecond = 1000000000;
constexpr int64_t kMinimumSeconds = 5;
constexpr int64_t kMaximumSeconds = 7 * 24 * 3600;

// The handler may interrupt the loop at any point; volatile sig_atomic_t is the type the language
// allows it to set and the loop to read.
volatile sig_atomic_t interrupted = 0;

// Sets the flag and nothing else, because few library calls are allowed inside a signal handler.
void OnInterrupt(int) { interrupted = 1; }

// Ctrl+C ends the run early instead of the program, while it lasts.
class InterruptCatcher {
 public:
  InterruptCatcher() {
    struct sigaction action {};
    action.sa_handler = OnInterrupt;  // no SA_RESTART: a sleep ends at once
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &previous_);
    interrupted = 0;
  }
  // Gives SIGINT back the action saved by the constructor, on every return from MeasureDrift.
  ~InterruptCatcher() { sigaction(SIGINT, &previous_, nullptr); }
  // A copy would restore the saved action a second time, perhaps while another catcher is still in
  // use.
  InterruptCatcher(const InterruptCatcher&) = delete;
  InterruptCatcher& operator=(const InterruptCatcher&) = delete;

 private:
  struct sigaction previous_ {};
};

void SleepNs(int64_t ns) {
  // The time left can be zero or negative near the end of a run, and nanosleep takes no negative
  // span.
  if (ns <= 0) return;
  const timespec span{static_cast<time_t>(ns / kNsPerSecond), static_cast<long>(ns % kNsPerSecond)};
  nanosleep(&span, nullptr);  // a signal ends it early, which is what Ctrl+C wants
}

std::string CivilText(int64_t civilNs) {
  const int64_t seconds = civilNs / kNsPerSecond;
  SystemTime time = ToSystemTime(seconds * kNsPerSecond, true);  // civil ns read as UTC: the same fields
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", time.fields.tm_year + 1900,
                time.fields.tm_mon + 1, time.fields.tm_mday, time.fields.tm_hour, time.fields.tm_min,
                time.fields.tm_sec, static_cast<int>(civilNs % kNsPerSecond / 1000000));
  return text;
}

// Every row has the eight columns of the header: the first five come from the read itself, the
// last three hold the tick it revealed or stay empty.
std::string CsvText(const chipops::DriftMeter& meter) {
  std::string csv = "elapsed_s,read_ms,result,chip_time,system_time,tick,tick_elapsed_s,tick_offset_ms\n";
  const auto& samples = meter.Samples();
  const auto& ticks = meter.Ticks();
  char line[200];
  for (const chipops::DriftSample& sample : samples) {
    // A negative chipSeconds leaves the field empty. The cut at 19 characters keeps "2024-05-15
    // 12:34:56" and drops the ".000", as the chip counts whole seconds.
    const std::string chip = sample.chipSeconds >= 0 ? CivilText(sample.chipSeconds * kNsPerSecond).substr(0, 19) : "";
    // Times are relative to the start of the first read. front() needs at least one sample, which
    // holds inside this loop.
    std::snprintf(line, sizeof line, "%.6f,%.3f,%d,%s,%s,", (sample.startNs - samples.front().startNs) / 1e9,
                  (sample.endNs - sample.startNs) / 1e6, static_cast<int>(sample.result), chip.c_str(),
                  CivilText(sample.systemNs).c_str());
    csv += line;
    if (sample.tick >= 0) {
      const chipops::Tick& tick = ticks[static_cast<size_t>(sample.tick)];
      std::snprintf(line, sizeof line, "%d,%.6f,%.3f\n", sample.tick,
                    (tick.monotonicNs - samples.front().startNs) / 1e9, chipops::TickOffsetMs(tick, ticks.front()));
      csv += line;
    } else {
      // The line so far ends with a comma, so two more make three empty fields.
      csv += ",,\n";
    }
  }
  return csv;
}

void PrintText(const chipops::DriftResult& result, const chipops::DriftMeter& meter, bool stoppedEarly, bool utc) {
  if (result.valid) {
    // A day has 86400 s, so one ppm is 0.0864 s a day: 10 ppm prints as 0.86 s.
    std::printf("Drift: %+.2f ppm +- %.2f ppm (one standard error), %.2f s a day\n", result.ppm, result.ppmUncertainty,
                result.ppm * 86400e-6);
  } else {
    std::printf("Drift: unknown (needs at least %d ticks)\n", chipops::kMinimumTicks);
  }
  std::printf("Ticks: %d over %.1f s%s; residual %.2f ms rms\n", result.ticks, result.elapsedSeconds,
              stoppedEarly ? " (stopped early)" : "", result.residualMs);
  // Without a tick there is no moment at which chip and system were compared, so the offset is
  // left out.
  if (result.ticks > 0) {
    std::printf("Offset: %+.3f s (chip minus system%s, at the last tick; positive: the chip is ahead)\n",
                result.offsetSeconds, utc ? " UTC" : " local time");
  }
  std::printf("Bus: busy %.2f%% of the time (reads, with their 10 ms closing pauses, %.1f%%)\n",
              meter.BusFraction() * 100, meter.CallFraction() * 100);
  if (result.systemClockStepped) {
    std::printf(
        "Warning: the system clock was stepped during the run; the rate is measured on the "
        "monotonic clock and holds, the offset is against the clock after the step\n");
  }
  if (result.chipClockStepped) {
    std::printf("Warning: the chip's time was set during the run; only the ticks after that count\n");
  }
}

// Prints the same fields whether or not a rate was found; a reader must look at "valid" before
// using ppm and its uncertainty.
void PrintJson(const chipops::DriftResult& result, const chipops::DriftMeter& meter, bool stoppedEarly) {
  std::printf(
      "{\"valid\": %s, \"ppm\": %.3f, \"ppm_uncertainty\": %.3f, \"offset_s\": %.6f, \"ticks\": %d, "
      "\"elapsed_s\": %.3f, \"residual_ms\": %.3f, \"samples\": %zu, \"bus_fraction\": %.5f, "
      "\"call_fraction\": %.5f, \"system_clock_stepped\": %s, \"chip_clock_stepped\": %s, \"stopped_early\": %s}\n",
      result.valid ? "true" : "false", result.ppm, result.ppmUncertainty, result.offsetSeconds, result.ticks,
      result.elapsedSeconds, result.residualMs, meter.Samples().size(), meter.BusFraction(), meter.CallFraction(),
      result.systemClockStepped ? "true" : "false", result.chipClockStepped ? "true" : "false",
      stoppedEarly ? "true" : "false");
}

}  // namespace

bool ParseDuration(const std::string& text, int64_t& seconds) {
  size_t digits = 0;
  int64_t value = 0;
  // Seven digits are enough for the longest duration in seconds, 604800, and keep the product with
  // 86400 far inside 64 bits. An eighth digit stays in the unit and makes it unknown.
  while (digits < text.size() && digits < 7 && text[digits] >= '0' && text[digits] <= '9') {
    value = value * 10 + (text[digits] - '0');
    ++digits;
  }
  if (digits == 0) return false;
  const std::string unit = text.substr(digits);
  // Zero remains for an unknown unit and is refused below. "10m" becomes 10 * 60 = 600 s and "7d"
  // exactly the maximum; "4s" is too short, and seconds is then left unchanged.
  int64_t scale = 0;
  if (unit.empty() || unit == "s") scale = 1;
  if (unit == "m") scale = 60;
  if (unit == "h") scale = 3600;
  if (unit == "d") scale = 86400;
  if (scale == 0 || value * scale < kMinimumSeconds || value * scale > kMaximumSeconds) return false;
  seconds = value * scale;
  return true;
}

int MeasureDrift(const CommonOptions& options, const DriftOptions& drift) {
  // A CSV that cannot be written is better known before an hour's run: a
  // folder, a link that leads nowhere, a place the user may not write.
  std::string csvError;
  if (!drift.csvPath.empty() && !safefile::CanWrite(drift.csvPath, safefile::Others::kWriteInto, csvError)) {
    return Fail(kExitUsage, "the samples could not be kept: %s", csvError.c_str());
  }
  Bus bus(options);
  if (const int opened = bus.Open(); opened != kExitOk) return opened;
  chipops::HostClocks clocks(drift.utc);
  chipops::DriftMeter meter(Bus::Library(), bus.Settings(), clocks);
  // Progress goes only to a terminal, so a redirected stderr isn't filled with lines meant to
  // overwrite each other.
  const bool progress = isatty(STDERR_FILENO) == 1;

  // Installed once the bus is open; until then Ctrl+C acts as it did before.
  InterruptCatcher catcher;
  const int64_t startNs = clocks.MonotonicNs();
  // The end is fixed on the monotonic clock, so a system clock set during the run makes it neither
  // longer nor shorter.
  const int64_t endNs = startNs + drift.seconds * kNsPerSecond;
  // Starting at startNs gives a chip that never answers the same time limit as one that falls
  // silent later.
  int64_t lastGoodNs = startNs;
  int64_t nextProgressNs = startNs;
  int32_t lastFailure = WIRELINK_SUCCESS;
  while (!interrupted && clocks.MonotonicNs() < endNs) {
    const int32_t read = meter.Poll();
    const int64_t nowNs = clocks.MonotonicNs();
    if (read == WIRELINK_SUCCESS) {
      lastGoodNs = nowNs;
    } else {
      lastFailure = read;
      // Single failed reads are tolerated; only a silence longer than kNoAnswerNs ends the run.
      if (nowNs - lastGoodNs > chipops::kNoAnswerNs) break;
    }
    if (progress && nowNs >= nextProgressNs) {
      const chipops::DriftResult so = meter.Result();
      std::fprintf(stderr, "\r%5.0f s of %" PRId64 " s, %d ticks", (nowNs - startNs) / 1e9, drift.seconds, so.ticks);
      if (so.valid) std::fprintf(stderr, ", %+.1f +- %.1f ppm", so.ppm, so.ppmUncertainty);
      // The blanks cover what a longer line printed before may have left behind.
      std::fprintf(stderr, "    ");
      nextProgressNs = nowNs + kNsPerSecond;
    }
    // Sleeps until the meter wants its next read, but not past the end of the run.
    SleepNs(std::min(meter.NextPollDelayNs(), endNs - clocks.MonotonicNs()));
  }
  if (progress) std::fprintf(stderr, "\n");
  // True after Ctrl+C and after a chip that stopped answering. It is settled before any output,
  // since slow printing could carry the clock past endNs.
  const bool stoppedEarly = clocks.MonotonicNs() < endNs;

  // The result comes out first, whatever becomes of the samples: a FIFO
  // nobody reads is refused without waiting, and a slow reader holds up
  // only the samples.
  const chipops::DriftResult result = meter.Result();
  if (drift.json) {
    PrintJson(result, meter, stoppedEarly);
  } else {
    PrintText(result, meter, stoppedEarly, drift.utc);
  }
  FlushOutput();
  const std::string csv = drift.csvPath.empty() ? std::string() : CsvText(meter);
  const bool csvWritten = drift.csvPath.empty() || safefile::WriteFile(drift.csvPath, csv.data(), csv.size(),
                                                                       safefile::Others::kWriteInto, csvError);
  // By now the result is printed, so a failed file costs the samples and the exit code but not the
  // measurement.
  if (!csvWritten) return Fail(kExitUsage, "the samples could not be kept: %s", csvError.c_str());
  if (lastGoodNs < clocks.MonotonicNs() - chipops::kNoAnswerNs) {
    return bus.ReadFailed("reading the time and date", lastFailure);
  }
  // Too few ticks still print a report, yet end with an error code so that scripts notice the
  // absent rate.
  return result.valid ? kExitOk : Fail(kExitBus, "too few ticks of the chip's clock for a rate (%d)", result.ticks);
}

}  // namespace horalux
