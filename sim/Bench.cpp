#include "sim/Bench.h"

#include <cstdlib>
#include <map>

#include "sim/BusDevice.h"
#include "sim/ClockChip.h"
#include "sim/Crystal.h"
#include "sim/Eeprom.h"
#include "sim/SimPort.h"
#include "sim/StateFile.h"
#include "sim/StateLock.h"
#include "sim/VcdWriter.h"
#include "sim/Wires.h"

namespace sim {

struct Bench::Port {
  explicit Port(uint16_t portBase) : base(portBase), adapter(wires) {}

  bool Holds(uint16_t address) const { return address >= base && address - base < kPortRegisterCount; }

  const uint16_t base;
  Wires wires;
  SimPort adapter;
};

Bench::Bench(BenchConfig config, std::shared_ptr<Clock> clock)
    : config_(std::move(config)), clock_(clock ? std::move(clock) : std::make_shared<HostClock>()) {
  chipClock_ = config_.ppm == 0 ? clock_ : std::make_shared<CrystalClock>(clock_, config_.ppm);
  for (const uint16_t base : kPortBases) {
    ports_.push_back(std::make_unique<Port>(base));
  }
  if (PortAt(config_.chipPort) == nullptr) {
    ports_.push_back(std::make_unique<Port>(config_.chipPort));  // a card at a base of its own
  }
  Port* bus = PortAt(config_.chipPort);
  if (bus == nullptr || bus->base != config_.chipPort) {
    setupError_ = "no port of the bench at the chip's base address";
    return;
  }
  Wires& wires = bus->wires;

  if (config_.faults.interruptedRead) {
    // The master that vanished in the middle of a read left SCL pulled low.
    const Tap& scl = WiringOf(Line::kScl).drive;
    const uint8_t latch = bus->adapter.Read(scl.reg);
    bus->adapter.Write(scl.reg, static_cast<uint8_t>(scl.inverted ? latch | scl.mask : latch & ~scl.mask));
  }

  const auto sclHigh = [&wires] { return wires.High(Line::kScl); };
  const auto sdaHigh = [&wires] { return wires.High(Line::kSda); };
  BatteryState fresh;  // the host's time, RAM and control register zero
  fresh.clock.civilNs = clock_->LocalWallNs();
  // The faults are the first chip's; the others are sound.
  if (!config_.faults.absent) {
    chip_ =
        std::make_unique<ClockChip>(ChipAddress(config_.subAddress), config_.faults, *chipClock_, sclHigh(), sdaHigh());
    chip_->Restore(fresh);
    devices_.push_back(chip_.get());
  }
  for (const uint8_t subAddress : config_.moreSubAddresses) {
    otherChips_.push_back(
        std::make_unique<ClockChip>(ChipAddress(subAddress), FaultSet{}, *chipClock_, sclHigh(), sdaHigh()));
    otherChips_.back()->Restore(fresh);
    devices_.push_back(otherChips_.back().get());
  }
  for (const DeviceSetting& device : config_.devices) {
    eeproms_.push_back(std::make_unique<Eeprom>(device.address, sclHigh(), sdaHigh()));
    devices_.push_back(eeproms_.back().get());
  }

  if (KeepsState()) {
    LoadState();
    if (chip_) chip_->SetChangeHook([this] { OnKeptChange(); });
    for (const auto& eeprom : eeproms_) eeprom->SetChangeHook([this] { OnKeptChange(); });
  }
  if (!devices_.empty()) {
    // Every device hears the same levels; SDA is low while any of them pulls it.
    wires.AddObserver([this, &wires](Line, bool) {
      const bool scl = wires.High(Line::kScl);
      const bool sda = wires.High(Line::kSda);
      for (BusDevice* device : devices_) device->OnLines(scl, sda);
      wires.Pull(Driver::kDevice, Line::kSda, AnyPullsSdaLow());
    });
    if (stateLock_) {
      // After the devices' observer: a STOP's save comes before the lock goes.
      sclWasHigh_ = sclHigh();
      sdaWasHigh_ = sdaHigh();
      wires.AddObserver([this, &wires](Line, bool) { OnBusLines(wires.High(Line::kScl), wires.High(Line::kSda)); });
    }
    wires.Pull(Driver::kDevice, Line::kSda, AnyPullsSdaLow());
  }

  // The trace's observer comes after the chip's, yet it still records each
  // change before the chip's answer to it: a wire pulled from inside an
  // observer changes only once every observer has seen the change before.
  if (!config_.tracePath.empty()) {
    trace_ = std::make_unique<VcdWriter>();
    std::string error;
    if (trace_->Open(config_.tracePath, clock_->MonotonicNs(), config_.traceStepNs, wires.High(Line::kScl),
                     wires.High(Line::kSda), error)) {
      wires.AddObserver([this](Line line, bool high) { trace_->Change(clock_->MonotonicNs(), line, high); });
    } else {
      setupError_ = error;
      trace_.reset();
    }
  }
}

Bench::~Bench() {
  Flush();
  if (stateLock_) stateLock_->Release();
}

Bench::Port* Bench::PortAt(uint16_t address) const {
  for (const auto& port : ports_) {
    if (port->Holds(address)) {
      return port.get();
    }
  }
  return nullptr;
}

bool Bench::HasPort(uint16_t base) const {
  const Port* port = PortAt(base);
  return port != nullptr && port->base == base;
}

uint8_t Bench::ReadRegister(uint16_t address) {
  std::lock_guard<std::mutex> lock(mutex_);
  const Port* port = PortAt(address);
  if (port == nullptr) {
    return 0xFF;
  }
  return port->adapter.Read(static_cast<PortRegister>(address - port->base));
}

void Bench::WriteRegister(uint16_t address, uint8_t value) {
  std::lock_guard<std::mutex> lock(mutex_);
  Port* port = PortAt(address);
  if (port != nullptr) {
    port->adapter.Write(static_cast<PortRegister>(address - port->base), value);
  }
}

bool Bench::RequestFails() {
  const uint32_t every = config_.faults.portFlakyEvery;
  return every != 0 && ++requests_ % every == 0;
}

bool Bench::PortRead(uint16_t address, uint8_t& value) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (RequestFails()) return false;
  const Port* port = PortAt(address);
  value = port == nullptr ? 0xFF : port->adapter.Read(static_cast<PortRegister>(address - port->base));
  return true;
}

bool Bench::PortWrite(uint16_t address, uint8_t value, WriteFailure* failure) {
  std::lock_guard<std::mutex> lock(mutex_);
  WriteFailure ignored;
  WriteFailure& result = failure != nullptr ? *failure : ignored;
  result = WriteFailure{};
  if (RequestFails()) {
    result.kind = WriteFailure::Kind::kPortFlaky;
    return false;
  }
  saveFailed_ = false;
  lockFailed_ = false;
  Port* port = PortAt(address);
  if (port != nullptr) {
    port->adapter.Write(static_cast<PortRegister>(address - port->base), value);
  }
  if (lockFailed_) {
    result.kind = WriteFailure::Kind::kStateLocked;
    result.why = lockError_;
  } else if (saveFailed_) {
    result.kind = WriteFailure::Kind::kNotSaved;
    result.why = saveError_;
  }
  return result.kind == WriteFailure::Kind::kNone;
}

// START (SDA falls while SCL is high) begins a transaction: the lock is taken
// and what another process saved is taken in. STOP ends it: the chip has
// saved by then (its change hook), and the lock goes.
void Bench::OnBusLines(bool sclHigh, bool sdaHigh) {
  const bool start = sclWasHigh_ && sclHigh && sdaWasHigh_ && !sdaHigh;
  const bool stop = sclWasHigh_ && sclHigh && !sdaWasHigh_ && sdaHigh;
  sclWasHigh_ = sclHigh;
  sdaWasHigh_ = sdaHigh;
  if (start && !inTransaction_) {
    std::string error;
    if (!stateLock_->Acquire(error)) {
      // Without the lock the transaction must keep nothing (OnChipChange),
      // and the write that made the START fails.
      Debug(error);
      lockFailed_ = true;
      lockError_ = error;
      return;
    }
    inTransaction_ = true;
    TakeInSavedState();
  } else if (stop && inTransaction_) {
    inTransaction_ = false;
    stateLock_->Release();
  }
}

void Bench::TakeInSavedState() {
  StoredState stored;
  std::string message;
  switch (LoadStateFile(config_.statePath, stored, message)) {
    case LoadResult::kLoaded:
      if (FormatState(stored) != stateText_) {
        RestoreStored(stored);
      }
      break;
    case LoadResult::kMissing:
      break;
    case LoadResult::kCorrupt:
    case LoadResult::kFailed:
      Debug(message);
      break;
  }
}

bool Bench::AnyPullsSdaLow() const {
  for (const BusDevice* device : devices_) {
    if (device->PullsSdaLow()) return true;
  }
  return false;
}

void Bench::RestoreStored(const StoredState& stored) {
  for (const auto& eeprom : eeproms_) {
    const auto found = stored.eeproms.find(eeprom->address());
    EepromBytes bytes;
    bytes.fill(0xFF);
    eeprom->Restore(found != stored.eeproms.end() ? found->second : bytes);
  }
  stateText_ = FormatState(stored);
  if (!chip_) {
    return;  // its lines are kept as they are
  }
  BatteryState battery;
  battery.clock.civilNs = clock_->WallNs() + stored.clockOffsetNs;
  battery.clock.hours12 = stored.hours12;
  battery.clock.secondsFlag = stored.secondsFlag;
  battery.clock.weekdayShift = stored.weekdayShift;
  battery.clock.registers = stored.clockRegisters;
  battery.control = stored.control;
  battery.ram = stored.ram;
  battery.counter = stored.counter;
  chip_->Restore(battery);
}

// A transaction changed what the state file keeps: saved now, or the chip
// and the EEPROMs go back to what the file keeps and the transfer fails. A
// file that keeps nothing yet (none was there and none was saved) stands for
// fresh devices, so a write that could not be saved is not kept by them
// either.
void Bench::OnKeptChange() {
  if (stateLock_ && !stateLock_->Held()) {
    saveError_ = lockError_.empty() ? "the chip's state was changed without its lock" : lockError_;
  } else if (SaveState()) {
    return;
  }
  saveFailed_ = true;
  StoredState last;
  if (!stateText_.empty() && ParseState(stateText_, last)) {
    RestoreStored(last);
  } else if (stateText_.empty()) {
    RestoreStored(Fresh());
    stateText_.clear();
  }
}

// Saves under the lock, after taking in what another process saved since
// (unless a change made around the bus, PokeChipRegister, is waiting to be
// saved), so that no other process's save is overwritten by an older state.
void Bench::Flush() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (trace_ && !trace_->Flush()) {
    Debug("cannot write trace file '" + config_.tracePath + "'");
  }
  if (!stateLock_) {
    SaveState();
    return;
  }
  const bool locked = !stateLock_->Held();
  std::string error;
  if (locked && !stateLock_->Acquire(error)) {
    Debug(error + "; the state is not saved");  // saved without the lock, it could overwrite a newer one
    return;
  }
  if (!unsaved_) {
    TakeInSavedState();
  }
  if (SaveState()) {
    unsaved_ = false;
  }
  if (locked) stateLock_->Release();
}

bool Bench::SclHigh(uint16_t base) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const Port* port = PortAt(base);
  return port == nullptr || port->wires.High(Line::kScl);
}

bool Bench::SdaHigh(uint16_t base) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const Port* port = PortAt(base);
  return port == nullptr || port->wires.High(Line::kSda);
}

uint8_t Bench::PeekChipRegister(int reg) {
  std::lock_guard<std::mutex> lock(mutex_);
  return chip_ ? chip_->Peek(reg) : 0xFF;
}

void Bench::PokeChipRegister(int reg, uint8_t value) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (chip_) {
    chip_->Poke(reg, value);
    unsaved_ = true;
  }
}

void Bench::LoadState() {
  if (config_.statePath.empty()) {
    return;
  }
  StoredState stored;
  std::string message;
  switch (LoadStateFile(config_.statePath, stored, message)) {
    case LoadResult::kLoaded:
      RestoreStored(stored);
      break;
    case LoadResult::kMissing:
      break;
    case LoadResult::kCorrupt:
      Debug(message);
      break;
    case LoadResult::kFailed:
      setupError_ = message;  // left alone: never overwritten
      return;
  }
  // A battery that cannot keep anything must say so now, not lose the
  // first write silently.
  stateWritable_ = StateFileWritable(config_.statePath, message);
  if (!stateWritable_) {
    setupError_ = message;
    return;
  }
  auto lock = std::make_unique<StateLock>(config_.stateLockWaitMs);
  if (!lock->Open(config_.statePath, message)) {
    setupError_ = message;
    stateWritable_ = false;
    return;
  }
  stateLock_ = std::move(lock);
}

namespace {

StoredState StoredFrom(const BatteryState& battery, int64_t wallNs) {
  StoredState stored;
  stored.clockOffsetNs = battery.clock.civilNs - wallNs;
  stored.hours12 = battery.clock.hours12;
  stored.secondsFlag = battery.clock.secondsFlag;
  stored.weekdayShift = battery.clock.weekdayShift;
  stored.clockRegisters = battery.clock.registers;
  stored.control = battery.control;
  stored.ram = battery.ram;
  stored.counter = battery.counter;
  return stored;
}

}  // namespace

// A fresh chip, at the host's local time, and fresh EEPROMs.
StoredState Bench::Fresh() const {
  BatteryState fresh;
  fresh.clock.civilNs = clock_->LocalWallNs();
  return StoredFrom(fresh, clock_->WallNs());
}

// What the file is to keep now: the bench's chip and EEPROMs as they are,
// and what the file kept of devices this bench does not have.
StoredState Bench::Kept() const {
  StoredState last;
  if (stateText_.empty() || !ParseState(stateText_, last)) {
    last = Fresh();
  }
  StoredState stored = chip_ ? StoredFrom(chip_->Battery(), clock_->WallNs()) : last;
  stored.eeproms = last.eeproms;
  for (const auto& eeprom : eeproms_) {
    stored.eeproms[eeprom->address()] = eeprom->Bytes();
  }
  return stored;
}

// True when saved, or when there is nothing to save to.
bool Bench::SaveState() {
  if (!stateWritable_ || !KeepsState()) {
    return true;
  }
  const StoredState stored = Kept();
  std::string error;
  if (!SaveStateFile(config_.statePath, stored, error)) {
    saveError_ = "the chip's state could not be saved to '" + config_.statePath + "': " + error;
    Debug(saveError_);
    return false;
  }
  stateText_ = FormatState(stored);
  return true;
}

void Bench::Debug(const std::string& message) const {
  if (config_.debug) {
    config_.debug(message);
  }
}

Bench* ProcessBench(const EnvironmentLookup& lookup, std::string& error, const DebugHook& debug) {
  static std::mutex mutex;
  static std::map<std::string, std::unique_ptr<Bench>> benches;
  static const char* const kSettings[] = {"WIRELINK_SIM_SUBADDRESS",    "WIRELINK_SIM_PORT",   "WIRELINK_SIM_FAULT",
                                          "WIRELINK_SIM_PPM",           "WIRELINK_SIM_STATE",  "WIRELINK_SIM_TRACE",
                                          "WIRELINK_SIM_TRACE_STEP_NS", "WIRELINK_SIM_DEVICES"};
  std::string key;
  for (const char* name : kSettings) {
    const char* value = lookup(name);
    key += std::string(value != nullptr ? value : "") + '\0';
  }
  std::lock_guard<std::mutex> lock(mutex);
  auto found = benches.find(key);
  if (found != benches.end()) {
    return found->second.get();
  }
  BenchConfig config;
  if (!ParseBenchConfig(lookup, config, error)) {
    return nullptr;
  }
  config.debug = debug;
  auto made = std::make_unique<Bench>(std::move(config));
  if (!made->SetupError().empty()) {
    error = made->SetupError();
    return nullptr;
  }
  return benches.emplace(key, std::move(made)).first->second.get();
}

Bench* ProcessBench(std::string& error, const DebugHook& debug) {
  return ProcessBench([](const char* name) { return std::getenv(name); }, error, debug);
}

}  // namespace sim
