/*
 * Turns a StoredState into lines of "key value" text and back, and carries that text to and from a
 * file. Loading runs ReadWhole, then ParseState, and text that does not parse makes MoveAside
 * rename the file so a fresh one can take its place. Saving runs FormatState and hands the text to
 * safefile::WriteFile. Formatting and parsing both pass through WithinHalfACentury, so the clock
 * offset stays small in the file and in memory.
 */
#include "sim/StateFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <set>
#include <sstream>

#include "Descriptors.h"
#include "SafeFile.h"
#include "sim/Calendar.h"
#include "sim/Clock.h"

namespace sim {
namespace {

// Compared whole with the first line: a file with any other text there fails to parse and is moved
// aside as corrupt.
constexpr const char* kVersionLine = "horalux-sim-state 1";
// Room for an EEPROM at every address a device may have.
constexpr size_t kMaxStateBytes = 65536;
constexpr char kEepromKeyPrefix[] = "eeprom@0x";

// ParseState refuses a file that lacks one of these.
const char* const kKeys[] = {"clock-offset-ns", "hours-12", "seconds-flag", "weekday-shift", "control", "ram"};
// Keys a file from before they were kept does without.
const char* const kOptionalKeys[] = {"counter", "clock-registers"};

// Two lower-case digits a byte, high half first: 0xA5 gives "a5".
std::string Hex(const uint8_t* bytes, size_t count) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < count; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 0x0F];
  }
  return text;
}

// The bench reads its own digits on purpose: as the oracle it shares no parser with the front ends.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The length must match exactly. On a bad digit the bytes before it are already written, so
// ParseState parses into locals.
bool ParseHex(const std::string& text, uint8_t* bytes, size_t count) {
  if (text.size() != 2 * count) {
    return false;
  }
  for (size_t i = 0; i < count; ++i) {
    const int high = HexDigit(text[2 * i]);
    const int low = HexDigit(text[2 * i + 1]);
    if (high < 0 || low < 0) {
      return false;
    }
    bytes[i] = static_cast<uint8_t>(high * 16 + low);
  }
  return true;
}

bool ParseFlag(const std::string& text, bool& flag) {
  if (text != "0" && text != "1") {
    return false;
  }
  flag = text == "1";
  return true;
}

// An optional '-' and decimal digits, within int64_t.
bool ParseInt64(const std::string& text, int64_t& value) {
  const bool negative = !text.empty() && text[0] == '-';
  size_t i = negative ? 1 : 0;
  // Empty text and a lone '-' have no digit to read.
  if (i == text.size()) {
    return false;
  }
  // Gathered as a negative number, whose range is the larger one.
  int64_t gathered = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') {
      return false;
    }
    const int digit = text[i] - '0';
    // Tests before multiplying, as signed overflow is undefined. The division rounds toward zero:
    // with -922337203685477580 gathered, a digit 8 passes and lands exactly on INT64_MIN, while a
    // 9 gives the bound -922337203685477579 and is refused.
    if (gathered < (INT64_MIN + digit) / 10) {
      return false;
    }
    gathered = gathered * 10 - digit;
  }
  // INT64_MIN has no positive counterpart, so 9223372036854775808 without a '-' is out of range.
  if (!negative && gathered == INT64_MIN) {
    return false;
  }
  value = negative ? gathered : -gathered;
  return true;
}

// Moves the offset by whole chip centuries to within half of one of zero,
// and the weekday shift by the days moved, so the chip reads the same.
void WithinHalfACentury(StoredState& state) {
  constexpr int64_t kCenturyNs = kDaysPerCentury * 86400 * kNsPerSecond;
  int64_t centuries = state.clockOffsetNs / kCenturyNs;
  int64_t rest = state.clockOffsetNs % kCenturyNs;
  // The division above truncates, so rest has the offset's sign. An offset of 1.75 centuries gives
  // 1 and a rest of 0.75, which becomes 2 and -0.25; the sum is unchanged.
  if (rest >= kCenturyNs / 2) {
    rest -= kCenturyNs;
    ++centuries;
  } else if (rest < -kCenturyNs / 2) {
    rest += kCenturyNs;
    --centuries;
  }
  state.clockOffsetNs = rest;
  // Going back a century moves the calendar's weekday back by its days.
  const int64_t shift = (state.weekdayShift + centuries % 7 * (kDaysPerCentury % 7)) % 7;
  // The remainder keeps its sign and lies in -6..6; adding 7 to a negative one brings it to 0..6,
  // the range ParseState demands.
  state.weekdayShift = static_cast<int>(shift < 0 ? shift + 7 : shift);
}

// The file's whole text. Opened without following a link and without
// waiting on a FIFO; anything but a regular file is refused.
bool ReadWhole(const std::string& path, std::string& text, bool& missing, std::string& error) {
  missing = false;
  int lstatError = 0;
  const std::string kind = safefile::OtherKind(path, lstatError);
  if (lstatError != 0) {
    error = "cannot read state file '" + path + "': " + kind;
    return false;
  }
  if (!kind.empty()) {
    error = "state file '" + path + "' is " + kind + ", not a regular file; left alone";
    return false;
  }
  const int fd = safefile::OpenAboveStandard(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    // Only this case lets LoadStateFile report kMissing instead of kFailed.
    missing = errno == ENOENT;
    error = "cannot read state file '" + path + "': " + std::strerror(errno);
    return false;
  }
  struct stat status {};
  // Checks the file actually opened, since the path may have come to name something else after the
  // look at its kind.
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    error = "state file '" + path + "' is not a regular file; left alone";
    return false;
  }
  // On success the stream owns fd and fclose closes it; on failure fd must still be closed by
  // hand.
  std::FILE* file = ::fdopen(fd, "rb");
  if (file == nullptr) {
    ::close(fd);
    error = "cannot read state file '" + path + "': " + std::strerror(errno);
    return false;
  }
  // The one byte beyond the limit lets ParseState tell a file of exactly 65536 bytes from a longer
  // one.
  std::string buffer(kMaxStateBytes + 1, '\0');
  const size_t size = std::fread(buffer.data(), 1, buffer.size(), file);
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) {
    error = "cannot read state file '" + path + "'";
    return false;
  }
  buffer.resize(size);  // longer than kMaxStateBytes: not a state file
  text = std::move(buffer);
  return true;
}

// Moves path to the first of path.corrupt, path.corrupt.1, ... that names
// nothing; a link made and the old name removed, so nothing is overwritten.
bool MoveAside(const std::string& path, std::string& aside) {
  for (int i = 0; i < 100; ++i) {
    aside = path + ".corrupt" + (i == 0 ? std::string() : "." + std::to_string(i));
    // link fails with EEXIST on a taken name where rename would replace it, so only that error
    // moves on to the next number, up to .corrupt.99.
    if (::link(path.c_str(), aside.c_str()) == 0) {
      return ::unlink(path.c_str()) == 0;
    }
    if (errno != EEXIST) {
      return false;
    }
  }
  errno = EEXIST;
  return false;
}

std::string EepromKey(uint8_t address) { return kEepromKeyPrefix + Hex(&address, 1); }

// The address of an EEPROM's key, or false for any other key.
bool EepromAddress(const std::string& key, uint8_t& address) {
  // The length is compared first, so the substr is two characters long. Digits of either case are
  // taken: "eeprom@0x5A" and "eeprom@0x5a" both give 0x5A.
  const std::string prefix = kEepromKeyPrefix;
  return key.size() == prefix.size() + 2 && key.compare(0, prefix.size(), prefix) == 0 &&
         ParseHex(key.substr(prefix.size()), &address, 1) && address >= kLowestDeviceAddress &&
         address <= kHighestDeviceAddress;
}

// An EEPROM with every byte 0xFF is neither written nor entered in the parsed state, so it is the
// same as one the file does not mention.
bool Fresh(const EepromBytes& bytes) {
  for (const uint8_t byte : bytes) {
    if (byte != 0xFF) return false;
  }
  return true;
}

}  // namespace

// Works on a copy, so the caller's offset and weekday shift stay as they were.
std::string FormatState(const StoredState& given) {
  StoredState state = given;
  WithinHalfACentury(state);
  std::ostringstream out;
  out << kVersionLine << "\n"
      << "clock-offset-ns " << state.clockOffsetNs << "\n"
      << "hours-12 " << (state.hours12 ? 1 : 0) << "\n"
      << "seconds-flag " << (state.secondsFlag ? 1 : 0) << "\n"
      << "weekday-shift " << state.weekdayShift << "\n"
      << "control " << Hex(&state.control, 1) << "\n"
      << "ram " << Hex(state.ram.data(), state.ram.size()) << "\n"
      << "counter " << state.counter << "\n";
  if (state.clockRegisters) {
    out << "clock-registers " << Hex(state.clockRegisters->data(), state.clockRegisters->size()) << "\n";
  }
  for (const auto& [address, bytes] : state.eeproms) {
    if (!Fresh(bytes)) {
      out << EepromKey(address) << " " << Hex(bytes.data(), bytes.size()) << "\n";
    }
  }
  return out.str();
}

// Gathers the lines by key first, in any order, then reads the values. state is assigned only at
// the very end, so a refused text leaves it untouched.
bool ParseState(const std::string& text, StoredState& state) {
  // Requiring a final newline refuses a text cut off within its last line, and means the search
  // for a line's end below always finds one.
  if (text.size() > kMaxStateBytes || text.empty() || text.back() != '\n') {
    return false;
  }
  std::map<std::string, std::string> values;
  size_t begin = 0;
  bool first = true;
  while (begin < text.size()) {
    const size_t end = text.find('\n', begin);
    std::string line = text.substr(begin, end - begin);
    begin = end + 1;
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    if (first) {
      if (line != kVersionLine) {
        return false;
      }
      first = false;
      continue;
    }
    // The value is all that follows the first space, so a second space becomes part of it and the
    // value's parser refuses it. An empty line has no space and fails here.
    const size_t space = line.find(' ');
    if (space == std::string::npos) {
      return false;
    }
    const std::string key = line.substr(0, space);
    uint8_t address = 0;
    bool known = EepromAddress(key, address);
    for (const char* k : kKeys) {
      known = known || key == k;
    }
    for (const char* k : kOptionalKeys) {
      known = known || key == k;
    }
    // emplace does not insert a key that is already there, so a repeated key is refused like an
    // unknown one.
    if (!known || !values.emplace(key, line.substr(space + 1)).second) {
      return false;
    }
  }
  for (const char* k : kKeys) {
    if (values.count(k) == 0) {
      return false;
    }
  }

  StoredState parsed;
  int64_t shift = 0;
  if (!ParseInt64(values["clock-offset-ns"], parsed.clockOffsetNs) || !ParseFlag(values["hours-12"], parsed.hours12) ||
      !ParseFlag(values["seconds-flag"], parsed.secondsFlag) || !ParseInt64(values["weekday-shift"], shift) ||
      shift < 0 || shift > 6 || !ParseHex(values["control"], &parsed.control, 1) ||
      !ParseHex(values["ram"], parsed.ram.data(), parsed.ram.size())) {
    return false;
  }
  parsed.weekdayShift = static_cast<int>(shift);
  // Without this key the counter keeps StoredState's default. 4294967295 is the largest value
  // taken.
  if (values.count("counter") != 0) {
    int64_t counter = 0;
    if (!ParseInt64(values["counter"], counter) || counter < 0 || counter > UINT32_MAX) {
      return false;
    }
    parsed.counter = static_cast<uint32_t>(counter);
  }
  if (values.count("clock-registers") != 0) {
    ClockRegisters registers{};
    if (!ParseHex(values["clock-registers"], registers.data(), registers.size())) {
      return false;
    }
    parsed.clockRegisters = registers;
  }
  // Kept apart from parsed.eeproms, which omits the all-0xFF ones: a second entry for such an
  // address must be refused too.
  std::set<uint8_t> eepromSeen;
  for (const auto& [key, value] : values) {
    uint8_t address = 0;
    EepromBytes bytes{};
    if (!EepromAddress(key, address)) continue;
    if (!ParseHex(value, bytes.data(), bytes.size()) || !eepromSeen.insert(address).second) {
      return false;  // bad bytes, or one address twice (its digits in either case)
    }
    if (!Fresh(bytes)) parsed.eeproms[address] = bytes;
  }
  // The file may hold any 64-bit offset, so it is brought into range here as well.
  WithinHalfACentury(parsed);
  state = parsed;
  return true;
}

// Only kLoaded changes state; after kMissing, kFailed or kCorrupt it holds what the caller put
// there, and message says why.
LoadResult LoadStateFile(const std::string& path, StoredState& state, std::string& message) {
  std::string text;
  bool missing = false;
  if (!ReadWhole(path, text, missing, message)) {
    return missing ? LoadResult::kMissing : LoadResult::kFailed;
  }
  if (ParseState(text, state)) {
    return LoadResult::kLoaded;
  }
  std::string aside;
  if (!MoveAside(path, aside)) {
    message =
        "state file '" + path + "' is not readable as a state file and cannot be moved aside: " + std::strerror(errno);
    return LoadResult::kFailed;
  }
  message = "state file '" + path + "' is not readable as a state file; moved to '" + aside + "', starting fresh";
  return LoadResult::kCorrupt;
}

bool StateFileWritable(const std::string& path, std::string& error) {
  if (safefile::CanReplace(path, error)) {
    return true;
  }
  error = "state file: " + error;
  return false;
}

bool SaveStateFile(const std::string& path, const StoredState& state, std::string& error) {
  const std::string text = FormatState(state);
  return safefile::WriteFile(path, text.data(), text.size(), safefile::Others::kRefuse, error);
}

}  // namespace sim
