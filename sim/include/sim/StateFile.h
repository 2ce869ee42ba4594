// The battery: what the chip keeps between runs, in a small text file.
//
//   horalux-sim-state 1
//   clock-offset-ns -3600000000000
//   hours-12 0
//   seconds-flag 0
//   weekday-shift 0
//   control 00
//   ram 0000...00
//   counter 0
//   clock-registers 00000003310224
//
// clock-offset-ns is the chip's time minus the host's UTC time, in
// nanoseconds (so the chip, like one on a battery, does not follow the host's
// daylight-saving changes while it is off). The chip's calendar repeats every
// hundred of its years, so the offset is kept within half of that either way
// (which fits any int64_t) and weekday-shift (0..6), how far the chip's day of
// week runs ahead of the calendar's, makes up for the days moved. control is
// one byte and ram 56 bytes, in hex. counter is the accumulative counter
// (registers 66..69) in decimal, 0..4294967295, as it stood at the save.
// These are the first chip's: the bench's other chips keep nothing.
// clock-registers, the clock's registers 0..6 in hex, is there only when they
// hold no valid date and time: they are kept as they are, and the offset
// counts from the time their fields add up to. Each key appears once, in any
// order; counter and clock-registers may be missing (a file from before they
// were kept: the counter starts at 0, the clock comes from the offset); lines
// may end in CR LF.
//
// An EEPROM's 256 bytes, in hex, follow under its 7-bit address:
//
//   eeprom@0x50 ffff...ff
//
// one line per EEPROM that holds anything but 0xFF (a fresh one), the address
// 0x08..0x77 in two hex digits (either case, each address once). An EEPROM without its line is fresh, so a file
// from before EEPROMs were kept still loads. The chip's lines stay when no
// chip is on the bench, and an EEPROM's when it is not, until a bench with
// them changes them.
//
// Only a regular file, or a path that names nothing yet, is a state file; it
// is replaced atomically (a new file created exclusively in the same folder,
// then a rename). Anything else at the path is refused and left alone.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "sim/Eeprom.h"
#include "sim/RegisterFile.h"

namespace sim {

// The battery's content with the clock as an offset from the host's clock.
struct StoredState {
  int64_t clockOffsetNs = 0;
  bool hours12 = false;
  bool secondsFlag = false;
  int weekdayShift = 0;
  uint8_t control = 0;
  std::array<uint8_t, kRamSize> ram{};
  uint32_t counter = 0;
  std::optional<ClockRegisters> clockRegisters;
  std::map<uint8_t, EepromBytes> eeproms;  // by 7-bit address; only those not fresh
};

// Both bring the clock offset within half a chip century of the host's time.
std::string FormatState(const StoredState& state);
bool ParseState(const std::string& text, StoredState& state);

enum class LoadResult {
  kMissing,  // no file: a fresh chip
  kLoaded,
  kCorrupt,  // not a state file: moved aside to path + ".corrupt" (".corrupt.1", ... when
             // that exists already: an earlier copy is never overwritten)
  kFailed,   // not a regular file, could not be read, or could not be moved aside; left as it is
};

// message tells what happened for kCorrupt and kFailed.
LoadResult LoadStateFile(const std::string& path, StoredState& state, std::string& message);
// True when a save can be expected to work: path is a regular file or names
// nothing, and a file can be made in its folder. Otherwise false with why.
bool StateFileWritable(const std::string& path, std::string& error);
bool SaveStateFile(const std::string& path, const StoredState& state, std::string& error);

}  // namespace sim
