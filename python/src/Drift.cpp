/*
 * Runs a drift measurement on the calling thread by polling one DriftMeter until the time is up,
 * Ctrl+C arrives or the chip has failed to answer for too long. Each round holds the connection's
 * lock for a single poll, so other threads can use the connection between polls. The round then
 * reports progress if due and sleeps in slices until the meter wants its next poll. The meter
 * gathers the samples, and the same conversion to a dict serves the progress calls and the final
 * result.
 */
#include "Drift.h"

#include <time.h>

#include <algorithm>
#include <cstdint>

#include "DriftMeter.h"
#include "HostClocks.h"
#include "Failures.h"
#include "Gil.h"
#include "wirelink_results.h"

namespace py = pybind11;

namespace horaluxpy {
namespace {

constexpr int64_t kNsPerSecond = 1000000000;
// Waits are cut into slices this long, so Ctrl+C is seen soon even when the
// signal went to another thread than the one sleeping.
constexpr int64_t kSliceNs = 100000000;

// Creates Python objects, so the GIL must be held. Each call makes a new dict, which a progress
// callback may keep or change without affecting the run.
py::dict ResultDict(const chipops::DriftMeter& meter, bool stoppedEarly) {
  const chipops::DriftResult result = meter.Result();
  py::dict fields;
  fields["valid"] = result.valid;
  fields["ppm"] = result.ppm;
  fields["sigma_ppm"] = result.ppmUncertainty;
  fields["offset_s"] = result.offsetSeconds;
  fields["ticks"] = result.ticks;
  fields["elapsed_s"] = result.elapsedSeconds;
  fields["residual_ms"] = result.residualMs;
  fields["samples"] = meter.Samples().size();
  fields["stopped_early"] = stoppedEarly;
  return fields;
}

// True when Ctrl+C came; other errors of a signal handler propagate.
bool Interrupted() {
  // Python runs pending signal handlers here, and only on its main thread; on another thread this
  // finds nothing. A KeyboardInterrupt is cleared because the caller goes on to return a normal
  // result, which must not leave an exception set.
  if (PyErr_CheckSignals() == 0) return false;
  if (PyErr_ExceptionMatches(PyExc_KeyboardInterrupt)) {
    PyErr_Clear();
    return true;
  }
  throw py::error_already_set();
}

}  // namespace

py::dict MeasureDrift(Connection& connection, double seconds, const py::object& progress) {
  // Written as a negated comparison so that NaN is refused too. The upper limit also keeps the
  // conversion to nanoseconds well inside int64_t: 7 days are 604800 s, or about 6.05e14 ns.
  if (!(seconds > 0) || seconds > 7 * 86400.0) throw ArgumentFailure("seconds must be more than 0 and at most 7 days");
  chipops::HostClocks clocks;
  chipops::DriftMeter meter(Library(), connection.Settings(), clocks);
  const int64_t startNs = clocks.MonotonicNs();
  const int64_t endNs = startNs + static_cast<int64_t>(seconds * kNsPerSecond);
  int64_t lastGoodNs = startNs;
  int64_t nextProgressNs = startNs + kNsPerSecond;
  bool stopped = false;
  while (!stopped && clocks.MonotonicNs() < endNs) {
    WirelinkFailure failure = chipops::NoFailure();
    // The failure is copied under the same lock as the poll it belongs to. If another thread has
    // closed the connection, Locked throws ChipFailure, and WithoutGil passes it on once the GIL
    // is held again.
    const int32_t read = WithoutGil([&connection, &meter, &failure] {
      return connection.Locked([&meter, &failure] {
        const int32_t polled = meter.Poll();
        failure = meter.LastFailure();
        return polled;
      });
    });
    const int64_t nowNs = clocks.MonotonicNs();
    if (read == WIRELINK_SUCCESS) {
      // Single failed polls are tolerated: the error is raised only when no poll has succeeded for
      // longer than kNoAnswerNs, and each success restarts that span.
      lastGoodNs = nowNs;
    } else if (nowNs - lastGoodNs > chipops::kNoAnswerNs) {
      throw BusFailure("reading the time and date failed on " + connection.PlaceText() + " for " +
                           std::to_string(chipops::kNoAnswerNs / kNsPerSecond) +
                           " s: " + chipops::FailureSentence(failure),
                       read, failure);
    }
    if (Interrupted()) break;
    if (!progress.is_none() && nowNs >= nextProgressNs) {
      nextProgressNs = nowNs + kNsPerSecond;
      try {
        progress(ResultDict(meter, false));
      } catch (py::error_already_set& error) {
        // A KeyboardInterrupt raised inside the callback ends the run like Ctrl+C elsewhere, with
        // the result so far; any other exception reaches the caller.
        if (!error.matches(PyExc_KeyboardInterrupt)) throw;
        break;
      }
    }
    // Never waits past the end of the run, whatever delay the meter asks for. A wait of 250 ms
    // becomes slices of 100, 100 and 50 ms, with a signal check after each.
    int64_t waitNs = std::min(meter.NextPollDelayNs(), endNs - clocks.MonotonicNs());
    while (waitNs > 0 && !stopped) {
      const int64_t sliceNs = std::min(waitNs, kSliceNs);
      const timespec span{static_cast<time_t>(sliceNs / kNsPerSecond), static_cast<long>(sliceNs % kNsPerSecond)};
      WithoutGil([&span] { nanosleep(&span, nullptr); });  // a signal ends it early
      stopped = Interrupted();
      waitNs -= sliceNs;
    }
  }
  // Judged by the clock, not by how the loop ended: an interrupt noticed only after the end time
  // counts as a full run.
  return ResultDict(meter, clocks.MonotonicNs() < endNs);
}

}  // namespace horaluxpy
