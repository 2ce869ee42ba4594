/*
 * Opens a link to the chip from checked options and runs register, clock, RAM and raw bus
 * operations on its one handle. Operations that take arguments check them first, then hold mutex_
 * for the whole exchange, so a write and its read-back are not split by another thread using the
 * same connection. ReadLocked and WriteLocked expect that lock to be held already. A bad argument
 * ends in ArgumentFailure, a failed open in PortFailure, trouble on the bus in BusFailure and use
 * after Close in ChipFailure.
 */
#include "Connection.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <thread>
#include <utility>

#include "Backends.h"
#include "ChipTexts.h"
#include "ClockWrite.h"
#include "Failures.h"
#include "HoraluxHardware.h"
#include "I2cMessages.h"
#include "OpenFailure.h"
#include "Probe.h"
#include "wirelink_results.h"

namespace horaluxpy {
namespace {

constexpr char kSimPrefix[] = "WIRELINK_SIM_";

// A bench setting's short name, as open(bench=...) takes it: the variable's
// name without its prefix, in lower case ("WIRELINK_SIM_FAULT": "fault").
std::string BenchName(const char* variable) {
  // sizeof counts the terminating null, hence the minus 1. The prefix is skipped without being
  // compared, so every variable passed in must begin with it.
  std::string name(variable + sizeof kSimPrefix - 1);
  // std::tolower is defined only for unsigned char values and EOF, so a plain char is converted
  // first.
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

// The variable of a short name, or null for one the bench does not have.
const char* BenchVariable(const std::string& name) {
  // The comparison is exact and BenchName yields lower case, so "fault" is found and "FAULT" is
  // not. The pointer returned is the table's own.
  for (const discovery::SimSetting& setting : discovery::kSimSettings) {
    if (BenchName(setting.variable) == name) return setting.variable;
  }
  return nullptr;
}

// "0-50"
std::string RangeText(const chipops::SettingRange& range) {
  return std::to_string(range.first) + "-" + std::to_string(range.last);
}

std::string Hex2(int value) {
  // Two digits need five bytes with the null; a larger value prints more digits, and snprintf cuts
  // it at seven characters instead of overrunning.
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", value);
  return text;
}

// Which register of a clock image that IsValidClock refuses holds what, by
// the same rules, in the order the chip keeps them; empty when it holds a
// valid time and date.
std::string ClockProblem(const std::vector<uint8_t>& data, const udevice::ClockRecord& record) {
  // data starts at RegSeconds, not at register 0, so the register number is shifted to get its
  // index.
  const auto holds = [&data](int reg, const char* name) {
    return "register " + Hex2(reg) + " (" + name + ") holds " +
           Hex2(data[static_cast<size_t>(reg - udevice::RegSeconds)]);
  };
  if (record.Second > 59) return holds(udevice::RegSeconds, "seconds");
  if (record.Minute > 59) return holds(udevice::RegMinutes, "minutes");
  // The mode decides which hours are valid: 0 passes in 24-hour mode but not in 12-hour mode,
  // where only 1-12 do.
  if (record.Hours12 ? (record.Hour < 1 || record.Hour > 12) : record.Hour > 23) {
    return holds(udevice::RegHours, record.Hours12 ? "hours, 12-hour mode" : "hours, 24-hour mode");
  }
  // Year and month are tested before the day because the length of the month depends on both.
  if (record.Year > 99) return holds(udevice::RegYear, "year");
  if (record.Month < 1 || record.Month > 12) return holds(udevice::RegMonth, "month");
  const int days = chipops::DaysInMonth(record.Year + 2000, record.Month);
  // With Year 23 and Month 2, days is 28, so a day of 29 is refused and the text names month 2 of
  // 2023.
  if (record.Day < 1 || record.Day > days) {
    return holds(udevice::RegDay, "day of the month") + ", and month " + std::to_string(record.Month) + " of " +
           std::to_string(record.Year + 2000) + " has " + std::to_string(days) + " days";
  }
  return std::string();
}

// Throws ArgumentFailure unless address is one a transfer or a scan may
// reach: 0x03-0x77, and the reserved ones too when forced. what names it.
void CheckAddress(int address, bool force, const std::string& what) {
  const int first = force ? 0 : static_cast<int>(chipops::kI2cAddressFirst);
  const int last = static_cast<int>(force ? chipops::kI2cAddressForcedLast : chipops::kI2cAddressLast);
  if (address >= first && address <= last) return;
  throw ArgumentFailure(what + " must be a 7-bit address " + Hex2(first) + "-" + Hex2(last) +
                        (force ? "" : " (the reserved 0x00-0x02 and 0x78-0x7F only with force=True)"));
}

}  // namespace

const chipops::EntryPoints& Library() {
  // Built at the first call, which C++ makes safe between threads, and shared by all later
  // callers.
  static const chipops::EntryPoints entry = CHIPOPS_LINKED_ENTRY_POINTS;
  return entry;
}

void CheckOptions(const OpenOptions& options) {
  // A port left out is fine here; only one that was given is tested.
  if (options.port && !HoraluxPortBaseUsable(*options.port)) {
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
  for (const auto& setting : options.bench) {
    // The list of known names is put together only once an unknown one turns up, and the first
    // unknown one ends the check.
    if (BenchVariable(setting.first) != nullptr) continue;
    std::string names;
    for (const discovery::SimSetting& known : discovery::kSimSettings) {
      names += (names.empty() ? "" : ", ") + BenchName(known.variable);
    }
    throw ArgumentFailure("unknown bench setting '" + setting.first + "': use " + names);
  }
}

discovery::LinkOptions LinkFor(const OpenOptions& options) {
  // Must come before the bench settings are copied below: it refuses unknown names, for which
  // BenchVariable would return null.
  CheckOptions(options);
  discovery::LinkOptions chosen;
  chosen.backend = options.backend.value_or("");
  chosen.portBase = options.PortBase();
  chosen.i2cBus = options.bus.value_or("");
  for (const auto& setting : options.bench) chosen.sim[BenchVariable(setting.first)] = setting.second;
  // Read afresh at every open, and never set: the variables are only the
  // defaults of what the call left out.
  const discovery::LinkOptions link = discovery::WithDefaults(chosen, discovery::VariablesAsOptions());
  std::string problem = discovery::OptionsProblem(link, options.port.has_value());
  if (!problem.empty()) {
    // The variable is blamed only when the call named neither a back-end nor a bus and the merged
    // options still have a back-end, which then came from the defaults.
    if (chosen.backend.empty() && chosen.i2cBus.empty() && !link.backend.empty()) {
      problem += std::string(" (the back-end of ") + discovery::kBackendVariable + ")";
    }
    throw ArgumentFailure(problem);
  }
  return link;
}

Connection::Connection(const OpenOptions& options, discovery::LinkOptions link)
    : options_(options), linkOptions_(std::move(link)), link_(Library(), *this) {
  // The view is taken from the member because the link parameter has been moved from by now.
  const WirelinkOptions view = linkOptions_.View();
  WirelinkFailure failure = chipops::NoFailure();
  const int32_t opened = Library().Open(&view, &handle_, &failure);
  // A throw here ends construction, so ~Connection does not run for a connection that failed to
  // open.
  if (opened != WIRELINK_SUCCESS) {
    throw PortFailure("cannot open the bus on " + PlaceText() + ": " + chipops::OpenFailureText(linkOptions_, failure),
                      opened, failure);
  }
}

Connection::~Connection() { Close(); }

// Waits for an operation in progress on another thread, since that one holds mutex_. Closed and
// CheckOpen rely on handle_ being null afterwards. The destructor comes through here again after
// an explicit Close, so a second call has to be harmless.
void Connection::Close() {
  std::lock_guard<std::mutex> lock(mutex_);
  Library().UnInitialize(&handle_);
}

bool Connection::Closed() {
  std::lock_guard<std::mutex> lock(mutex_);
  return handle_ == nullptr;
}

// The caller must hold mutex_ and keep it until it is done with handle_; otherwise another thread
// could close the connection between the check and the use. It takes no lock itself, because
// std::mutex must not be locked twice by one thread.
void Connection::CheckOpen() const {
  if (handle_ == nullptr) throw ChipFailure("the chip's connection is closed");
}

void Connection::Pause(int delayMs) { std::this_thread::sleep_for(std::chrono::milliseconds(delayMs)); }

std::string Connection::PlaceText() const { return chipops::PlaceText(linkOptions_); }

// The caller holds mutex_ and has checked the range; a negative count would become a huge size
// here. what opens the failure text, so it should name the action, as in "reading the RAM".
std::vector<uint8_t> Connection::ReadLocked(int first, int count, const char* what) {
  CheckOpen();
  std::vector<uint8_t> data(static_cast<size_t>(count));
  const int32_t read = link_.ReadWithRetries(first, data.data(), static_cast<uint32_t>(count));
  if (read != WIRELINK_SUCCESS) {
    // link_ describes its latest read only, so the attempts and the failure are picked up before
    // the lock is released.
    const int attempts = link_.LastAttempts();
    const WirelinkFailure& failure = link_.LastFailure();
    throw BusFailure(std::string(what) + " failed on " + PlaceText() + " after " + std::to_string(attempts) +
                         (attempts == 1 ? " attempt" : " attempts") + ": " + chipops::FailureSentence(failure),
                     read, failure);
  }
  return data;
}

std::vector<uint8_t> Connection::Read(int first, int count) {
  // first is checked before count because the limit for count is derived from it: from register
  // 60, 70 - 60 = 10 bytes remain.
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
  // From register 60 the limit is 63 - 60 + 1 = 4 bytes. An empty block is refused as well, so the
  // bus is never asked to write nothing.
  if (data.empty() || data.size() > static_cast<size_t>(last - first + 1)) {
    throw ArgumentFailure("data must hold 1-" + std::to_string(last - first + 1) + " bytes from register " +
                          std::to_string(first) + " (64-69 are read-only)");
  }
  std::lock_guard<std::mutex> lock(mutex_);
  WriteLocked(first, data);
}

// The caller holds mutex_ and has checked the range. Success means only that the block was sent; a
// caller that wants the contents confirmed reads them back itself, as WriteRam does.
void Connection::WriteLocked(int first, const std::vector<uint8_t>& data) {
  CheckOpen();
  const chipops::WriteOutcome outcome = link_.SendBlock(first, data.data(), static_cast<uint32_t>(data.size()));
  if (outcome.stage != chipops::WriteOutcome::Stage::kDone) {
    // The library's sentence says which bytes went in.
    throw BusFailure("writing at address " + Hex2(outcome.failedRegister) + " failed on " + PlaceText() + ": " +
                         chipops::FailureSentence(outcome.failure),
                     outcome.result, outcome.failure, static_cast<int>(outcome.failure.written));
  }
}

// Contents that are no valid time are not an error here: the record is returned as decoded and
// *problem says what is wrong, or is emptied when nothing is. problem may be null. Only a failed
// read or a closed connection throws.
udevice::ClockRecord Connection::Clock(std::string* problem) {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::vector<uint8_t> data =
      ReadLocked(udevice::RegSeconds, udevice::RegYear - udevice::RegSeconds + 1, "reading the time and date");
  // Only the clock registers are filled in; the rest of the image stays zero.
  udevice::RegisterImage image{};
  std::copy(data.begin(), data.end(), image.begin());
  udevice::ClockRecord record{};
  udevice::DecodeClock(image, record);
  if (problem != nullptr) *problem = ClockProblem(data, record);
  return record;
}

udevice::ClockRecord Connection::SetClock(chipops::ClockInput input, bool hours12) {
  // Any text from the validation refuses the input, and this happens before the lock and the first
  // byte, so a refused time leaves the chip as it was.
  const std::string warning = chipops::ValidateClock(input, hours12);
  if (!warning.empty()) throw ArgumentFailure(warning);
  std::lock_guard<std::mutex> lock(mutex_);
  CheckOpen();
  const chipops::ClockWriteResult written = chipops::WriteClock(link_, input);
  const chipops::WriteOutcome& outcome = written.outcome;
  const WirelinkCause cause = static_cast<WirelinkCause>(outcome.failure.cause);
  if (outcome.stage == chipops::WriteOutcome::Stage::kSendRefused) {
    // One register a transaction: the library's sentence speaks of that one
    // byte alone, so the cause's text, and what went in before it, from here.
    const int before = outcome.failedRegister - udevice::RegSeconds;
    // The last argument tells the caller how many registers went in. A failure at RegSeconds + 3
    // gives before = 3, and the text names RegSeconds to RegSeconds + 2; with one register before
    // it a single address is named instead of a range.
    throw BusFailure("writing at address " + Hex2(outcome.failedRegister) + " failed on " + PlaceText() + ": " +
                         WirelinkCauseText(cause) +
                         (before == 0   ? "; nothing was written"
                          : before == 1 ? "; the register before it (" + Hex2(udevice::RegSeconds) + ") was written"
                                        : "; the registers before it (" + Hex2(udevice::RegSeconds) + "-" +
                                              Hex2(outcome.failedRegister - 1) + ") were written"),
                     outcome.result, outcome.failure, before);
  }
  // Here the writing itself had finished, so the count handed on is the whole block from seconds
  // to year although the call fails.
  if (outcome.stage == chipops::WriteOutcome::Stage::kReadBackFailed) {
    throw BusFailure(
        "reading the time and date back failed on " + PlaceText() + ": " + chipops::FailureSentence(outcome.failure),
        outcome.result, outcome.failure, udevice::RegYear - udevice::RegSeconds + 1);
  }
  // Each transaction succeeded, so there is no result code or failure record to pass on, only the
  // two times that differ and the count written.
  if (!written.matches) {
    throw BusFailure("the clock reads back " + chipops::ClockText(written.readBack) + " (day of week " +
                         std::to_string(written.readBack.WeekDay) + ") after writing " +
                         chipops::ClockText(written.written) + " (day of week " +
                         std::to_string(written.written.WeekDay) + ")",
                     udevice::RegYear - udevice::RegSeconds + 1);
  }
  // The caller gets what the chip now holds, not its own input.
  return written.readBack;
}

std::vector<uint8_t> Connection::Ram() {
  std::lock_guard<std::mutex> lock(mutex_);
  return ReadLocked(udevice::RamFirst, HORALUX_RAM_SIZE, "reading the RAM");
}

void Connection::WriteRam(const std::vector<uint8_t>& data) {
  constexpr size_t kRamSize = HORALUX_RAM_SIZE;
  // The size must match exactly: the comparison below indexes data up to kRamSize.
  if (data.size() != kRamSize) {
    throw ArgumentFailure("a RAM image is exactly " + std::to_string(kRamSize) + " bytes (registers " +
                          std::to_string(udevice::RamFirst) + "-" + std::to_string(udevice::RamLast) + "), not " +
                          std::to_string(data.size()));
  }
  // One lock covers both the write and the read-back; if it were released between them, another
  // thread's write through this connection could show up as a difference.
  std::lock_guard<std::mutex> lock(mutex_);
  WriteLocked(udevice::RamFirst, data);
  const std::vector<uint8_t> back = ReadLocked(udevice::RamFirst, static_cast<int>(kRamSize), "reading the RAM");
  int differing = 0;
  // An index into the image, not a register number, hence RamFirst is added in the text. It is
  // used only when differing is above 0, and by then it has been set.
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
                     static_cast<int>(kRamSize));
  }
}

udevice::RegisterImage Connection::ReadAll(int* attempts) {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::vector<uint8_t> data = ReadLocked(0, udevice::RegisterCount, "reading registers 0-69");
  // Read while the lock is still held, since the next read through link_ would replace the number.
  if (attempts != nullptr) *attempts = link_.LastAttempts();
  udevice::RegisterImage image{};
  std::copy(data.begin(), data.end(), image.begin());
  return image;
}

std::vector<int> Connection::Detect() {
  std::lock_guard<std::mutex> lock(mutex_);
  CheckOpen();
  // Goes to the entry points directly and not through link_, so the retries of ReadWithRetries do
  // not apply. A sub-address that fails is just missing from the list; even an empty list is no
  // error.
  const chipops::ProbeResult probe = chipops::ProbeSubAddresses(Library(), handle_);
  std::vector<int> answering;
  for (int sub = 0; sub < chipops::kSubAddressCount; ++sub) {
    if (probe.Answers(sub)) answering.push_back(sub);
  }
  return answering;
}

// Returns one buffer for each read, in message order, and nothing for writes: a write, a read of
// 2, a write and a read of 4 give two buffers of 2 and 4 bytes. A failure throws, and whatever was
// received until then is dropped.
std::vector<std::vector<uint8_t>> Connection::Transfer(std::vector<TransferMessage> messages, bool force) {
  if (messages.empty() || messages.size() > chipops::kI2cMaxMessages) {
    throw ArgumentFailure("a transfer holds 1-" + std::to_string(chipops::kI2cMaxMessages) + " messages, not " +
                          std::to_string(messages.size()));
  }
  const uint32_t longest = chipops::kI2cMessageMaxLength;
  size_t reads = 0;
  // All messages are checked before any is sent, so a bad third message cannot leave the first two
  // carried out.
  for (size_t i = 0; i < messages.size(); ++i) {
    const TransferMessage& message = messages[i];
    const std::string which = "message " + std::to_string(i + 1);
    CheckAddress(message.address, force, which + ": the address");
    if (message.read && (message.length < 1 || static_cast<uint32_t>(message.length) > longest)) {
      throw ArgumentFailure(which + ": a read's length must be 1-" + std::to_string(longest) + " bytes");
    }
    if (!message.read && message.data.size() > longest) {
      throw ArgumentFailure(which + ": a write holds 0-" + std::to_string(longest) + " bytes, not " +
                            std::to_string(message.data.size()));
    }
    if (message.read) ++reads;
  }
  std::vector<std::vector<uint8_t>> received;
  received.reserve(reads);
  std::vector<WirelinkMessage> sent;
  for (TransferMessage& message : messages) {
    WirelinkMessage wire{};
    wire.address = static_cast<uint16_t>(message.address);
    if (message.read) {
      received.emplace_back(static_cast<size_t>(message.length));
      wire.flags = WIRELINK_MESSAGE_READ;
      wire.length = static_cast<uint32_t>(message.length);
      // The library fills this buffer in place. received owns it, and messages owns the bytes of
      // the writes, so both must stay alive and unresized until WirelinkTransfer returns.
      wire.data = received.back().data();
    } else {
      // A write of 0 bytes is allowed; its data pointer may then be null, and length 0 is what
      // counts.
      wire.length = static_cast<uint32_t>(message.data.size());
      wire.data = message.data.data();
    }
    sent.push_back(wire);
  }
  std::lock_guard<std::mutex> lock(mutex_);
  CheckOpen();
  WirelinkFailure failure = chipops::NoFailure();
  const int32_t result = WirelinkTransfer(handle_, sent.data(), static_cast<uint32_t>(sent.size()), nullptr, &failure);
  if (result != WIRELINK_SUCCESS) {
    throw BusFailure("the transfer failed on " + PlaceText() + ": " + chipops::FailureSentence(failure), result,
                     failure, static_cast<int>(failure.written));
  }
  return received;
}

std::vector<int> Connection::Scan(int first, int last, chipops::ProbeChoice choice, bool force) {
  CheckAddress(first, force, "first");
  CheckAddress(last, force, "last");
  // Both ends belong to the range, so first equal to last scans a single address.
  if (first > last) throw ArgumentFailure("first must not be above last");
  chipops::ScanPlan plan;
  plan.first = static_cast<unsigned>(first);
  plan.last = static_cast<unsigned>(last);
  plan.choice = choice;
  std::lock_guard<std::mutex> lock(mutex_);
  CheckOpen();
  // A probe waits only the bus-free time after its STOP: it changed nothing
  // that a device needs time to store.
  WirelinkTransferOptions options;
  // Must come before the pause is set, or the initialisation would overwrite it.
  WirelinkTransferOptionsInit(&options);
  options.pauseAfterStopUs = 0;
  // Runs inside ScanAddresses below, on this thread with mutex_ held, so it must not call a method
  // that takes the lock.
  const auto probe = [this, &options](unsigned address, chipops::ProbeKind kind, WirelinkFailure& failure) {
    // Gives the message a place to point to until the transfer returns; its value is not looked
    // at, only the result of the transfer.
    uint8_t byte = 0;
    const WirelinkMessage message = chipops::ProbeMessage(address, kind, &byte);
    return WirelinkTransfer(handle_, &message, 1, &options, &failure);
  };
  const chipops::ScanResult scanned = chipops::ScanAddresses(plan, probe);
  // Only a scan that was stopped throws, and the addresses found before that point are not
  // reported. An address that is merely not present does not end up here.
  if (scanned.stopped) {
    throw BusFailure("scanning the bus stopped at address " + Hex2(static_cast<int>(scanned.stoppedAt)) + " on " +
                         PlaceText() + ": " + chipops::FailureSentence(scanned.failure),
                     scanned.failure.result, scanned.failure);
  }
  std::vector<int> present;
  for (const chipops::ScanEntry& entry : scanned.entries) {
    // Entries in any other state are left out, so the caller cannot tell them apart from the
    // returned list.
    if (entry.state == chipops::AddressState::kPresent) present.push_back(static_cast<int>(entry.address));
  }
  return present;
}

}  // namespace horaluxpy
