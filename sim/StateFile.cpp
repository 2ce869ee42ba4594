#include "sim/StateFile.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <sstream>

namespace sim {
namespace {

constexpr const char* kVersionLine = "horalux-sim-state 1";
constexpr size_t kMaxStateBytes = 4096;

const char* const kKeys[] = {"clock-offset-ns", "hours-12", "seconds-flag", "weekday-shift", "control", "ram"};

std::string Hex(const uint8_t* bytes, size_t count) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < count; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 0x0F];
  }
  return text;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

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
  size_t i = text.size() > 0 && text[0] == '-' ? 1 : 0;
  if (i == text.size() || text.size() - i > 18) {
    return false;  // 18 digits stay well inside int64_t
  }
  int64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') {
      return false;
    }
    magnitude = magnitude * 10 + (text[i] - '0');
  }
  value = text[0] == '-' ? -magnitude : magnitude;
  return true;
}

bool ReadWhole(const std::string& path, std::string& text, bool& missing, std::string& error) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    missing = errno == ENOENT;
    error = "cannot read state file '" + path + "': " + std::strerror(errno);
    return false;
  }
  missing = false;
  char buffer[kMaxStateBytes + 1];
  const size_t size = std::fread(buffer, 1, sizeof buffer, file);
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) {
    error = "cannot read state file '" + path + "'";
    return false;
  }
  text.assign(buffer, size);  // longer than kMaxStateBytes: not a state file
  return true;
}

}  // namespace

std::string FormatState(const StoredState& state) {
  std::ostringstream out;
  out << kVersionLine << "\n"
      << "clock-offset-ns " << state.clockOffsetNs << "\n"
      << "hours-12 " << (state.hours12 ? 1 : 0) << "\n"
      << "seconds-flag " << (state.secondsFlag ? 1 : 0) << "\n"
      << "weekday-shift " << state.weekdayShift << "\n"
      << "control " << Hex(&state.control, 1) << "\n"
      << "ram " << Hex(state.ram.data(), state.ram.size()) << "\n";
  return out.str();
}

bool ParseState(const std::string& text, StoredState& state) {
  if (text.size() > kMaxStateBytes || text.empty() || text.back() != '\n') {
    return false;
  }
  std::map<std::string, std::string> values;
  size_t begin = 0;
  bool first = true;
  while (begin < text.size()) {
    const size_t end = text.find('\n', begin);
    const std::string line = text.substr(begin, end - begin);
    begin = end + 1;
    if (first) {
      if (line != kVersionLine) {
        return false;
      }
      first = false;
      continue;
    }
    const size_t space = line.find(' ');
    if (space == std::string::npos) {
      return false;
    }
    const std::string key = line.substr(0, space);
    bool known = false;
    for (const char* k : kKeys) {
      known = known || key == k;
    }
    if (!known || !values.emplace(key, line.substr(space + 1)).second) {
      return false;
    }
  }
  if (values.size() != std::size(kKeys)) {
    return false;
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
  state = parsed;
  return true;
}

LoadResult LoadStateFile(const std::string& path, StoredState& state, std::string& message) {
  std::string text;
  bool missing = false;
  if (!ReadWhole(path, text, missing, message)) {
    return missing ? LoadResult::kMissing : LoadResult::kFailed;
  }
  if (ParseState(text, state)) {
    return LoadResult::kLoaded;
  }
  const std::string aside = path + ".corrupt";
  if (std::rename(path.c_str(), aside.c_str()) != 0) {
    message =
        "state file '" + path + "' is not readable as a state file and cannot be moved aside: " + std::strerror(errno);
    return LoadResult::kFailed;
  }
  message = "state file '" + path + "' is not readable as a state file; moved to '" + aside + "', starting fresh";
  return LoadResult::kCorrupt;
}

bool SaveStateFile(const std::string& path, const StoredState& state, std::string& error) {
  const std::string temporary = path + "." + std::to_string(::getpid()) + ".tmp";
  const std::string text = FormatState(state);
  std::FILE* file = std::fopen(temporary.c_str(), "wb");
  if (file == nullptr) {
    error = "cannot create '" + temporary + "': " + std::strerror(errno);
    return false;
  }
  bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  ok = std::fflush(file) == 0 && ok;
  ok = std::fclose(file) == 0 && ok;
  if (!ok || std::rename(temporary.c_str(), path.c_str()) != 0) {
    error = "cannot write state file '" + path + "': " + std::strerror(errno);
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace sim
