#include "Connection.h"

#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "Backends.h"
#include "ChipTexts.h"
#include "ClockWrite.h"
#include "Failures.h"
#include "HoraluxHardware.h"
#include "I2cBusPath.h"
#include "OpenFailure.h"
#include "wirelink_results.h"

namespace horaluxpy {
namespace {

// The library takes its back-end from the environment at Initialize. An
// open that names one sets the variables for its Initialize alone and puts
// them back, under one lock, so opens in other threads see their own.
std::mutex& EnvironmentLock() {
  static std::mutex lock;
  return lock;
}

class ScopedVariable {
 public:
  ScopedVariable(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (!value) return;
    const char* old = getenv(name);
    if (old != nullptr) old_ = old;
    setenv(name, value->c_str(), 1);
    set_ = true;
  }
  ~ScopedVariable() {
    if (!set_) return;
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
  bool set_ = false;
};

// "0-50"
std::string RangeText(const chipops::SettingRange& range) {
  return std::to_string(range.first) + "-" + std::to_string(range.last);
}

std::string Hex2(int value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", value);
  return text;
}

}  // namespace

const chipops::EntryPoints& Library() {
  static const chipops::EntryPoints entry = {::Initialize, ::UnInitialize, ::SendByte,   ::ReadByte,
                                             ::SendWord,   ::ReadWord,     ::SendBuffer, ::ReadBuffer};
  return entry;
}

void CheckOptions(const OpenOptions& options) {
  if (!HoraluxPortBaseUsable(options.port)) {
    char text[96];
    std::snprintf(text, sizeof text, "port must be a port base 0x%X-0x%X (0x378, 0x3BC, 0x278 or a card's)",
                  HORALUX_PORT_BASE_FIRST, HORALUX_PORT_BASE_LAST);
    throw ArgumentFailure(text);
  }
  if (options.sub < 0 || options.sub > HORALUX_SUB_ADDRESS_LAST) {
    throw ArgumentFailure("sub must be a device sub-address (0-" + std::to_string(HORALUX_SUB_ADDRESS_LAST) + ")");
  }
  if (!chipops::kRetryRange.Contains(options.retries)) {
    throw ArgumentFailure("retries must be a number of retries (" + RangeText(chipops::kRetryRange) + ")");
  }
  if (!chipops::kReadDelayRangeMs.Contains(options.delayMs)) {
    throw ArgumentFailure("delay_ms must be milliseconds between read attempts (" +
                          RangeText(chipops::kReadDelayRangeMs) + ")");
  }
}

Connection::Connection(const OpenOptions& options) : options_(options), link_(Library(), *this) {
  CheckOptions(options_);
  int32_t opened = WIRELINK_SUCCESS;
  std::string cause;
  {
    std::lock_guard<std::mutex> lock(EnvironmentLock());
    const std::optional<std::string> backend =
        options_.bus ? std::optional<std::string>(discovery::BackendName(discovery::Backend::kI2cDev))
                     : options_.backend;
    ScopedVariable backendVariable(discovery::kBackendVariable, backend);
    ScopedVariable busVariable(discovery::kI2cBusVariable, options_.bus);
    opened = ::Initialize(options_.port, &handle_);
    // Looked for while the variables are still those the open had.
    if (opened != WIRELINK_SUCCESS) cause = chipops::OpenFailureText(static_cast<uint16_t>(options_.port), opened);
  }
  if (opened != WIRELINK_SUCCESS) {
    char where[64];
    if (options_.bus) {
      std::snprintf(where, sizeof where, "I2C bus %s", options_.bus->c_str());
    } else {
      std::snprintf(where, sizeof where, "port 0x%X", static_cast<unsigned>(options_.port));
    }
    throw PortFailure(std::string("cannot open the bus on ") + where + ": " + cause, opened);
  }
}

Connection::~Connection() { Close(); }

void Connection::Close() {
  std::lock_guard<std::mutex> lock(mutex_);
  ::UnInitialize(&handle_);
}

bool Connection::Closed() {
  std::lock_guard<std::mutex> lock(mutex_);
  return handle_ == nullptr;
}

void Connection::CheckOpen() const {
  if (handle_ == nullptr) throw ChipFailure("the chip's connection is closed");
}

void Connection::Pause(int delayMs) { std::this_thread::sleep_for(std::chrono::milliseconds(delayMs)); }

std::string Connection::DeviceText() const {
  char text[96];
  if (options_.bus) {
    std::snprintf(text, sizeof text, "the device at 0x%02X on I2C bus %s", HoraluxBusAddress(options_.sub),
                  options_.bus->c_str());
  } else {
    std::snprintf(text, sizeof text, "the device at 0x%02X on port 0x%X", HoraluxBusAddress(options_.sub),
                  static_cast<unsigned>(options_.port));
  }
  return text;
}

std::vector<uint8_t> Connection::ReadLocked(int first, int count, const char* what) {
  CheckOpen();
  std::vector<uint8_t> data(static_cast<size_t>(count));
  const int32_t read = link_.ReadWithRetries(first, data.data(), static_cast<uint32_t>(count));
  if (read != WIRELINK_SUCCESS) {
    const int attempts = options_.retries + 1;
    throw BusFailure(std::string(what) + " failed: no answer from " + DeviceText() + " after " +
                         std::to_string(attempts) + (attempts == 1 ? " attempt" : " attempts") + ": " +
                         WirelinkResultText(read) + " (code " + std::to_string(read) + ")",
                     read);
  }
  return data;
}

std::vector<uint8_t> Connection::Read(int first, int count) {
  if (first < 0 || first >= udevice::RegisterCount) throw ArgumentFailure("reg must be a register 0-69");
  if (count < 1 || count > udevice::RegisterCount - first) {
    throw ArgumentFailure("count must be 1-" + std::to_string(udevice::RegisterCount - first) + " from register " +
                          std::to_string(first) + " (registers end at 69)");
  }
  std::lock_guard<std::mutex> lock(mutex_);
  return ReadLocked(first, count, "reading the registers");
}

void Connection::Write(int first, const std::vector<uint8_t>& data) {
  const int last = udevice::RamLast;  // 64-69 are read-only
  if (first < 0 || first > last) throw ArgumentFailure("reg must be a writable register 0-63 (64-69 are read-only)");
  if (data.empty() || data.size() > static_cast<size_t>(last - first + 1)) {
    throw ArgumentFailure("data must hold 1-" + std::to_string(last - first + 1) + " bytes from register " +
                          std::to_string(first) + " (64-69 are read-only)");
  }
  std::lock_guard<std::mutex> lock(mutex_);
  WriteLocked(first, data);
}

void Connection::WriteLocked(int first, const std::vector<uint8_t>& data) {
  CheckOpen();
  const chipops::WriteOutcome outcome = link_.SendBlock(first, data.data(), static_cast<uint32_t>(data.size()));
  if (outcome.stage != chipops::WriteOutcome::Stage::kDone) {
    const int32_t sent = outcome.result;
    const int taken = outcome.failedRegister - first;
    std::string message = "writing at address " + Hex2(outcome.failedRegister) + " failed: " + DeviceText() +
                          " did not acknowledge: " + WirelinkResultText(sent) + " (code " + std::to_string(sent) + ")";
    if (taken > 0) {
      message +=
          "; the registers before it (" + Hex2(first) + "-" + Hex2(outcome.failedRegister - 1) + ") were written";
    }
    throw BusFailure(message, sent, taken);
  }
}

udevice::ClockRecord Connection::Clock() {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::vector<uint8_t> data =
      ReadLocked(udevice::RegSeconds, udevice::RegYear - udevice::RegSeconds + 1, "reading the time and date");
  udevice::RegisterImage image{};
  std::copy(data.begin(), data.end(), image.begin());
  udevice::ClockRecord record{};
  udevice::DecodeClock(image, record);
  return record;
}

udevice::ClockRecord Connection::SetClock(chipops::ClockInput input, bool hours12) {
  const std::string warning = chipops::ValidateClock(input, hours12);
  if (!warning.empty()) throw ArgumentFailure(warning);
  std::lock_guard<std::mutex> lock(mutex_);
  CheckOpen();
  const chipops::ClockWriteResult written = chipops::WriteClock(link_, input);
  const chipops::WriteOutcome& outcome = written.outcome;
  const std::string code = " (code " + std::to_string(outcome.result) + ")";
  if (outcome.stage == chipops::WriteOutcome::Stage::kSendRefused) {
    const int before = outcome.failedRegister - udevice::RegSeconds;
    throw BusFailure("writing at address " + Hex2(outcome.failedRegister) + " failed: " + DeviceText() +
                         " did not acknowledge" + code + (before == 0 ? "" : "; the registers before it were written"),
                     outcome.result, before);
  }
  if (outcome.stage == chipops::WriteOutcome::Stage::kReadBackFailed) {
    throw BusFailure("reading the time and date back failed: no answer from " + DeviceText() + code, outcome.result,
                     udevice::RegYear - udevice::RegSeconds + 1);
  }
  if (!written.matches) {
    throw BusFailure("the clock reads back " + chipops::ClockText(written.readBack) + " (day of week " +
                         std::to_string(written.readBack.WeekDay) + ") after writing " +
                         chipops::ClockText(written.written) + " (day of week " +
                         std::to_string(written.written.WeekDay) + ")",
                     WIRELINK_SUCCESS, udevice::RegYear - udevice::RegSeconds + 1);
  }
  return written.readBack;
}

std::vector<uint8_t> Connection::Ram() {
  std::lock_guard<std::mutex> lock(mutex_);
  return ReadLocked(udevice::RamFirst, HORALUX_RAM_SIZE, "reading the RAM");
}

void Connection::WriteRam(const std::vector<uint8_t>& data) {
  constexpr size_t kRamSize = HORALUX_RAM_SIZE;
  if (data.size() != kRamSize) {
    throw ArgumentFailure("a RAM image is exactly " + std::to_string(kRamSize) + " bytes (registers " +
                          std::to_string(udevice::RamFirst) + "-" + std::to_string(udevice::RamLast) + "), not " +
                          std::to_string(data.size()));
  }
  std::lock_guard<std::mutex> lock(mutex_);
  WriteLocked(udevice::RamFirst, data);
  const std::vector<uint8_t> back = ReadLocked(udevice::RamFirst, static_cast<int>(kRamSize), "reading the RAM");
  int differing = 0;
  int first = -1;
  for (size_t i = 0; i < kRamSize; ++i) {
    if (back[i] == data[i]) continue;
    ++differing;
    if (first < 0) first = static_cast<int>(i);
  }
  if (differing > 0) {
    throw BusFailure("the RAM reads back otherwise: " + std::to_string(differing) + " of " + std::to_string(kRamSize) +
                         " bytes differ, the first at register " + Hex2(udevice::RamFirst + first) + " (wrote " +
                         Hex2(data[static_cast<size_t>(first)]) + ", chip " + Hex2(back[static_cast<size_t>(first)]) +
                         ")",
                     WIRELINK_SUCCESS, static_cast<int>(kRamSize));
  }
}

udevice::RegisterImage Connection::ReadAll(int* attempts) {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::vector<uint8_t> data = ReadLocked(0, udevice::RegisterCount, "reading registers 0-69");
  if (attempts != nullptr) *attempts = link_.LastAttempts();
  udevice::RegisterImage image{};
  std::copy(data.begin(), data.end(), image.begin());
  return image;
}

std::vector<int> Connection::Detect() {
  std::lock_guard<std::mutex> lock(mutex_);
  CheckOpen();
  std::vector<int> answering;
  for (int sub = 0; sub <= HORALUX_SUB_ADDRESS_LAST; ++sub) {
    uint8_t value = 0;
    if (::ReadBuffer(handle_, sub, 0, &value, 1, nullptr, 0) == WIRELINK_SUCCESS) answering.push_back(sub);
  }
  return answering;
}

}  // namespace horaluxpy
