// horalux clock: shows the chip's time and date; --set and --from-system
// write them with the checks and register bytes of the program's Write time
// and Write date; --compare measures the chip's offset from the system clock
// and --to-system sets the system clock from the chip.
#include <time.h>

#include <cerrno>
#include <cstring>

#include <chrono>
#include <cstdio>
#include <thread>

#include "Bus.h"
#include "ClockInput.h"
#include "ClockWrite.h"
#include "Commands.h"
#include "Display.h"
#include "Drift.h"
#include "DumpRecord.h"
#include "uDevice.h"

namespace horalux {
namespace {

using std::chrono::system_clock;
using udevice::ClockRecord;
using udevice::RegisterImage;

constexpr int kClockRegisters = udevice::RegYear - udevice::RegSeconds + 1;  // 0..6
constexpr int64_t kNsPerSecond = 1000000000;

// Wall-clock time since 1970, which jumps when the system clock is set; the timeout in ReadAtTick
// therefore uses steady_clock instead.
int64_t SystemNowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(system_clock::now().time_since_epoch()).count();
}

// Fetches the registers in one read and decodes them without judging the result: callers run
// IsValidClock before they use the fields. When the read fails, record keeps what it held and the
// returned exit code already has its message printed.
int ReadClock(Bus& bus, ClockRecord& record) {
  RegisterImage image{};
  const int32_t read = bus.ReadWithRetries(udevice::RegSeconds, image.data(), kClockRegisters);
  if (read != WIRELINK_SUCCESS) return bus.ReadFailed("reading the time and date", read);
  udevice::DecodeClock(image, record);
  return kExitOk;
}

// Sends the time (registers 0-2), then the date (3-6), one byte per
// transaction as Write time and Write date do, and reads them back.
int WriteClock(Bus& bus, const ClockInput& input) {
  // The write and its read-back go through this link and not through bus, which learns of the
  // attempts only from NoteAttempts below.
  chipops::ChipLink link(Bus::Library(), bus.Settings());
  const chipops::ClockWriteResult written = chipops::WriteClock(link, input);
  const chipops::WriteOutcome& outcome = written.outcome;
  // A refused byte leaves the clock partly set. With failedRegister 4, for example, registers 0 to
  // 3 already hold new values, and the message says so; a refusal at the seconds register means
  // nothing was written, so the suffix stays empty.
  if (outcome.stage == chipops::WriteOutcome::Stage::kSendRefused) {
    return Fail(kExitBus, "writing at address 0x%02X of %s failed: %s%s", outcome.failedRegister, bus.Device().c_str(),
                FailureText(outcome.failure).c_str(),
                outcome.failedRegister == udevice::RegSeconds ? "" : "; the registers before it were written");
  }
  // Comes before both the failure report and the success path, so bus knows of the read-back in
  // either case.
  bus.NoteAttempts(udevice::RegSeconds, kClockRegisters, outcome.result, link.LastAttempts());  // the read-back
  if (outcome.stage == chipops::WriteOutcome::Stage::kReadBackFailed) {
    return bus.ReadFailed("reading the time and date", outcome.result);
  }
  // Each transfer can succeed and the clock still read back differently, which counts as a bus
  // error too. The day of week is printed beside each text because the clock text shows only date
  // and time, so a difference in that register alone would otherwise be invisible.
  if (!written.matches) {
    return Fail(kExitBus, "the clock reads back %s (day of week %d) after writing %s (day of week %d)",
                ClockText(written.readBack).c_str(), written.readBack.WeekDay, ClockText(written.written).c_str(),
                written.written.WeekDay);
  }
  std::printf("Set %s (%s), read back %s\n", ClockText(written.written).c_str(), WeekDayName(written.written.WeekDay),
              ClockText(written.readBack).c_str());
  return kExitOk;
}

// ValidateClock, its warning reported.
int CheckInput(ClockInput& input, bool hours12) {
  // An empty string means the input passed. The input goes in by reference and the 12-hour
  // conversion belongs to this check, so the same object must go on to WriteClock afterwards,
  // never an unchecked copy.
  const std::string warning = ValidateClock(input, hours12);
  return warning.empty() ? kExitOk : Fail(kExitUsage, "%s", warning.c_str());
}

// Parses and checks the text before the bus is opened, so a mistyped time ends as a usage error
// without any access to the chip.
int SetFromText(const CommonOptions& options, const std::string& text, bool hours12) {
  ClockInput input;
  if (!ParseClockText(text, input)) {
    return Fail(kExitUsage,
                "--set needs a date and time as \"YYYY-MM-DD hh:mm:ss\" (24-hour) or "
                "\"YYYY-MM-DD hh:mm:ss AM|PM\" (12-hour), not '%s'",
                text.c_str());
  }
  if (const int checked = CheckInput(input, hours12); checked != kExitOk) return checked;

  Bus bus(options);
  if (const int opened = bus.Open(); opened != kExitOk) return opened;
  return WriteClock(bus, input);
}

int SetFromSystem(const CommonOptions& options, bool hours12, bool utc) {
  // The bus is opened before the wait for the full second; opened after it, the time that takes
  // would be added to the error of the chip's clock.
  Bus bus(options);
  if (const int opened = bus.Open(); opened != kExitOk) return opened;

  // Write at the start of a system second: writing the seconds register
  // restarts the chip's second, so the two then tick together.
  const int64_t now = SystemNowNs();
  // Rounds up to the next full second: at 5.3 s this gives 6 s and a sleep of 0.7 s. Exactly on a
  // second it gives the following one, so the sleep is above zero and at most one second.
  const int64_t next = (now / kNsPerSecond + 1) * kNsPerSecond;
  std::this_thread::sleep_for(std::chrono::nanoseconds(next - now));
  // Converts the second that was aimed for, not a new reading of the clock, so waking slightly
  // late cannot change the fields.
  const SystemTime system = ToSystemTime(next, utc);

  ClockInput input;
  // struct tm counts years from 1900 and months from 0, so May 2024 arrives as 124 and 4 and
  // becomes 2024 and 5.
  input.year = system.fields.tm_year + 1900;
  input.month = system.fields.tm_mon + 1;
  input.day = system.fields.tm_mday;
  input.hour = system.fields.tm_hour;
  input.minute = system.fields.tm_min;
  // tm_sec may be 60 in a leap second, which a clock counting 0 to 59 cannot take; 59 is written
  // instead.
  input.second = system.fields.tm_sec > 59 ? 59 : system.fields.tm_sec;
  if (const int checked = CheckInput(input, hours12); checked != kExitOk) return checked;
  return WriteClock(bus, input);
}

// Reads the clock until its seconds tick: ticked then holds the new time,
// and tickNs the system's time of the tick (between the starts of the last
// two reads). kExitOk, or the exit code after a message.
int ReadAtTick(Bus& bus, ClockRecord& ticked, int64_t& tickNs) {
  // Taken before the first read, so that a tick seen by the very next read already has a lower
  // bound.
  int64_t previousStartNs = SystemNowNs();
  ClockRecord first{};
  if (const int read = ReadClock(bus, first); read != kExitOk) return read;
  if (!IsValidClock(first)) {
    return Fail(kExitBus, "the chip's clock holds no valid time and date (%s)", ClockText(first).c_str());
  }

  // The chip counts whole seconds: wait for its next tick, which lies
  // between the starts of the last two reads.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
  // Zero stands for "no tick seen yet" and keeps the loop going. The loop has no sleep: reads
  // follow each other directly, since the gap between two of them limits how exactly the tick is
  // known.
  tickNs = 0;
  while (tickNs == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      return Fail(kExitBus, "the chip's clock is not running: it stayed at %s for over a second",
                  ClockText(first).c_str());
    }
    const int64_t startNs = SystemNowNs();
    if (const int read = ReadClock(bus, ticked); read != kExitOk) return read;
    // Tests for a difference, not an increase, so the step from 59 to 0 counts as a tick as well.
    if (ticked.Second != first.Second) {
      // The middle of the interval halves the worst error: with reads started at 1000 ms and 1008
      // ms the tick is put at 1004 ms, at most 4 ms off.
      tickNs = previousStartNs + (startNs - previousStartNs) / 2;
    }
    previousStartNs = startNs;
  }
  // The record returned comes from a later read than the one checked above, so it needs its own
  // check before anything is calculated from it.
  if (!IsValidClock(ticked)) {
    return Fail(kExitBus, "the chip's clock holds no valid time and date (%s)", ClockText(ticked).c_str());
  }
  return kExitOk;
}

int Compare(const CommonOptions& options, bool utc, bool json) {
  Bus bus(options);
  if (const int opened = bus.Open(); opened != kExitOk) return opened;
  ClockRecord ticked{};
  int64_t tickNs = 0;
  if (const int read = ReadAtTick(bus, ticked, tickNs); read != kExitOk) return read;

  // Converts the moment of the tick, not the present one; the time spent since then would
  // otherwise count as offset.
  const SystemTime system = ToSystemTime(tickNs, utc);
  // At its tick the chip stands at a whole second, so its record needs no fraction. Both sides are
  // civil times, which keeps the time zone out of the difference: chip 12:00:05 at system
  // 12:00:03.750 gives +1.250 s.
  const int64_t offsetNs = chipops::RecordSeconds(ticked) * kNsPerSecond - system.civilNs;
  char systemText[48];
  // The milliseconds are cut off, not rounded: 999.9 ms prints as 999, and a carry into the
  // seconds can't arise. JSON gets a 'T' between date and time, the text a blank.
  std::snprintf(systemText, sizeof systemText, "%04d-%02d-%02d%c%02d:%02d:%02d.%03d", system.fields.tm_year + 1900,
                system.fields.tm_mon + 1, system.fields.tm_mday, json ? 'T' : ' ', system.fields.tm_hour,
                system.fields.tm_min, system.fields.tm_sec, static_cast<int>(tickNs % kNsPerSecond / 1000000));
  if (json) {
    std::printf("{\"offset_s\":%.3f,\"chip\":%s,\"system\":\"%s\",\"utc\":%s}\n",
                static_cast<double>(offsetNs) / kNsPerSecond, chipops::ClockRecordJson(ticked).c_str(), systemText,
                utc ? "true" : "false");
    return kExitOk;
  }
  std::printf("%+.3f seconds (chip %s, system %s%s)\n", static_cast<double>(offsetNs) / kNsPerSecond,
              ClockText(ticked).c_str(), systemText, utc ? " UTC" : "");
  return kExitOk;
}

// Sets the system clock from the chip, as hwclock --hctosys does: the time
// is taken at a tick of the chip, so the system clock starts within a read
// of the chip's second.
int ToSystem(const CommonOptions& options, bool utc) {
  Bus bus(options);
  if (const int opened = bus.Open(); opened != kExitOk) return opened;
  ClockRecord ticked{};
  int64_t tickNs = 0;
  if (const int read = ReadAtTick(bus, ticked, tickNs); read != kExitOk) {
    std::fputs("The system clock was left as it is.\n", stderr);
    return read;
  }
  // Read as late as possible, because the target is calculated for this moment: the time passed
  // since the tick is added to the chip's time. Slow work placed between here and clock_settime
  // would leave the system clock behind by that much.
  const int64_t beforeNs = SystemNowNs();
  const int64_t targetNs = SystemClockFromChip(ticked, tickNs, beforeNs, utc);
  const timespec target{static_cast<time_t>(targetNs / kNsPerSecond), static_cast<long>(targetNs % kNsPerSecond)};
  if (clock_settime(CLOCK_REALTIME, &target) != 0) {
    // Saved at once, since later library calls may overwrite errno before the message is built.
    const int error = errno;
    if (error == EPERM) {
      return Fail(kExitUsage, "setting the system clock needs root (the CAP_SYS_TIME capability), as hwclock does: %s",
                  std::strerror(error));
    }
    return Fail(kExitUsage, "the system clock could not be set: %s", std::strerror(error));
  }
  // The sign is the reverse of --compare: here a system clock 2 s fast prints +2.000, while there
  // a positive number means the chip is ahead.
  std::printf("Set the system clock to the chip's %s (%s); it had been %+.3f seconds off\n", ClockText(ticked).c_str(),
              utc ? "UTC" : "local time", static_cast<double>(beforeNs - targetNs) / kNsPerSecond);
  return kExitOk;
}

}  // namespace

const char kClockHelp[] =
    "Usage: horalux clock [--json] [options]\n"
    "       horalux clock --set \"YYYY-MM-DD hh:mm:ss\" [--12h] [options]\n"
    "       horalux clock --set \"YYYY-MM-DD hh:mm:ss AM|PM\" [options]\n"
    "       horalux clock --from-system [--12h] [--utc] [options]\n"
    "       horalux clock --compare [--utc] [--json] [options]\n"
    "       horalux clock --to-system [--utc] [options]\n"
    "       horalux clock --drift DURATION [--json] [--csv FILE] [--utc] [options]\n"
    "Without an action, prints the chip's time and date as YYYY-MM-DD hh:mm:ss\n"
    "(with AM or PM when the chip is in 12-hour mode); exit 2 when the registers\n"
    "hold no valid time and date (horalux dump shows them as they are).\n"
    "  --set TIME     writes the time, then the date, with the day of week, and\n"
    "                 reads them back; the seconds' bit 7 is written clear\n"
    "  --12h          write in 12-hour mode (a time with AM or PM implies it)\n"
    "  --from-system  writes the system's local time at the start of a second\n"
    "  --compare      prints the chip's offset from the system's local time in\n"
    "                 seconds (positive: the chip is ahead), measured at a tick\n"
    "                 of the chip; takes up to a second\n"
    "  --to-system    sets the system clock from the chip at a tick of the\n"
    "                 chip, as hwclock does (root); refused when the\n"
    "                 registers hold no valid time and date\n"
    "  --drift DURATION  measures how fast the chip's clock runs against the\n"
    "                 system's over DURATION (30s, 10m, 1h; 5 s to 7 days) and\n"
    "                 prints the rate error in ppm with its uncertainty, the\n"
    "                 offset and the number of ticks; shows progress on a\n"
    "                 terminal; Ctrl+C ends it early and still reports\n"
    "  --json         print one JSON object instead: the time and date alone\n"
    "                 ({\"time\", \"hours12\", \"pm\", \"date\", \"weekday\", \"attempts\"},\n"
    "                 the date as yyyy-MM-dd), or with --compare and --drift\n"
    "                 their results\n"
    "  --csv FILE     with --drift: write every read of the clock to FILE\n"
    "  --utc          use the system's UTC time instead of local time (the\n"
    "                 chip's time is UTC)\n";

// Reads all arguments first, then refuses combinations that don't fit, and only then runs the
// single action, so no usage error is found after the chip has been touched.
int RunClock(const CommonOptions& options, const Arguments& args) {
  enum class Action { kShow, kSet, kFromSystem, kCompare, kToSystem, kDrift } action = Action::kShow;
  std::string setText;
  std::string durationText;
  DriftOptions drift;
  bool hours12 = false;
  bool utc = false;
  // Counts occurrences, not different actions, so --compare given twice is refused like two that
  // conflict.
  int actions = 0;
  // No increment here: TakeValue moves i past an option and its value, and those branches
  // continue; the plain flags reach the ++i at the end of the body.
  for (size_t i = 0; i < args.size();) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") return PrintCommandHelp(kClockHelp);
    if (IsOption(arg, "--set")) {
      if (!TakeValue(args, i, "--set", setText)) {
        return Fail(kExitUsage, "--set needs a date and time, e.g. --set \"2024-05-15 12:34:56\"");
      }
      action = Action::kSet;
      ++actions;
      continue;
    }
    if (IsOption(arg, "--drift")) {
      if (!TakeValue(args, i, "--drift", durationText) || !ParseDuration(durationText, drift.seconds)) {
        return Fail(kExitUsage, "--drift needs a duration of 5 s to 7 days, e.g. 30s, 10m or 1h");
      }
      action = Action::kDrift;
      ++actions;
      continue;
    }
    if (IsOption(arg, "--csv")) {
      // An empty name is refused because an empty csvPath later means that no samples are wanted.
      if (!TakeValue(args, i, "--csv", drift.csvPath) || drift.csvPath.empty()) {
        return Fail(kExitUsage, "--csv needs a file name");
      }
      continue;
    }
    if (arg == "--json") {
      // Kept in drift but used for every action that can print JSON, including the plain display
      // and --compare.
      drift.json = true;
      JsonErrors(true);
    } else if (arg == "--from-system") {
      action = Action::kFromSystem;
      ++actions;
    } else if (arg == "--compare") {
      action = Action::kCompare;
      ++actions;
    } else if (arg == "--to-system") {
      action = Action::kToSystem;
      ++actions;
    } else if (arg == "--12h") {
      hours12 = true;
    } else if (arg == "--utc") {
      utc = true;
    } else {
      return UnknownArgument("clock", arg);
    }
    ++i;
  }
  // The checks wait until the loop is done, so the order of options doesn't matter: --utc
  // --compare works like --compare --utc.
  if (actions > 1) {
    return Fail(kExitUsage, "give at most one of --set, --from-system, --compare, --to-system and --drift");
  }
  if (!drift.csvPath.empty() && action != Action::kDrift) return Fail(kExitUsage, "--csv goes with --drift");
  if (drift.json && action != Action::kShow && action != Action::kCompare && action != Action::kDrift) {
    return Fail(kExitUsage, "--json goes with the time shown, --compare or --drift");
  }
  if (hours12 && action != Action::kSet && action != Action::kFromSystem) {
    return Fail(kExitUsage, "--12h goes with --set or --from-system");
  }
  if (utc && action != Action::kFromSystem && action != Action::kCompare && action != Action::kToSystem &&
      action != Action::kDrift) {
    return Fail(kExitUsage, "--utc goes with --from-system, --compare, --to-system or --drift");
  }
  drift.utc = utc;

  switch (action) {
    case Action::kSet:
      return SetFromText(options, setText, hours12);
    case Action::kFromSystem:
      return SetFromSystem(options, hours12, utc);
    case Action::kCompare:
      return Compare(options, utc, drift.json);
    case Action::kToSystem:
      return ToSystem(options, utc);
    case Action::kDrift:
      return MeasureDrift(options, drift);
    // Without an action, control leaves the switch and the time is shown below.
    case Action::kShow:
      break;
  }
  Bus bus(options);
  if (const int opened = bus.Open(); opened != kExitOk) return opened;
  ClockRecord record{};
  if (const int read = ReadClock(bus, record); read != kExitOk) return read;
  // Invalid registers give only an error and exit code, with nothing on stdout that a script could
  // take for a time.
  if (!IsValidClock(record)) {
    return Fail(kExitBus, "the chip's clock holds no valid time and date (%s)", ClockText(record).c_str());
  }
  if (drift.json) {
    // The attempts are those of the read just made, so no other bus access may come between it and
    // this line.
    std::printf("%s\n", chipops::WithAttempts(chipops::ClockRecordJson(record), bus.LastAttempts()).c_str());
  } else {
    std::printf("%s\n", ClockText(record).c_str());
  }
  return kExitOk;
}

}  // namespace horalux
