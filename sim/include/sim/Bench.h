// The simulated bench: three parallel ports (0x378, 0x278, 0x3BC), and a
// fourth at the chip's base when that is none of them, each with the bus
// adapter and its own pair of wires; the clock chips and the other devices
// (BenchConfig.h) sit on the bus of the configured port, the other buses are
// empty. Devices at one address all answer: SDA carries the AND of what
// they send (BusDevice.h). Register accesses here are
// what a port back-end carries to real hardware: base + 0 data (the output
// latch), + 1 status, + 2 control, raw values (see SimPort.h for the idle
// values). Several connections may share one bench and its wires.
//
// The bench may keep a VCD trace of the chip's bus and a state file (the
// first chip's battery and the EEPROMs' bytes); Flush completes both, and the
// destructor flushes.
//
// Several processes may share one state file: each bus transaction (START to
// STOP) holds an exclusive lock on its folder (StateLock.h), takes in at its START
// what another process saved since, and saves what it changed at its STOP,
// before the lock is let go. A save that fails leaves the chip and the
// EEPROMs as the file last kept them, and the port request that ended the transaction fails. A
// lock that another process keeps beyond the wait fails the port request
// that made the START, and nothing the transaction changes is kept.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sim/BenchConfig.h"
#include "sim/Clock.h"

namespace sim {

class BusDevice;
class ClockChip;
class Eeprom;
class StateLock;
struct StoredState;
class VcdWriter;

class Bench {
 public:
  // Without a clock the bench runs on the host's clocks.
  explicit Bench(BenchConfig config, std::shared_ptr<Clock> clock = nullptr);
  ~Bench();
  Bench(const Bench&) = delete;
  Bench& operator=(const Bench&) = delete;

  // Empty when the trace and state files were set up as configured; otherwise
  // why not (the bench still works, without the file at fault).
  const std::string& SetupError() const { return setupError_; }

  bool HasPort(uint16_t base) const;
  // An address that belongs to no port reads 0xFF and ignores writes.
  uint8_t ReadRegister(uint16_t address);
  void WriteRegister(uint16_t address, uint8_t value);

  // Why a port write failed.
  struct WriteFailure {
    enum class Kind {
      kNone,
      kPortFlaky,    // the port-flaky fault
      kNotSaved,     // the transaction it ended could not be saved: nothing of it is kept
      kStateLocked,  // the START it made found the state's lock held by another process
    };
    Kind kind = Kind::kNone;
    std::string why;  // for kNotSaved and kStateLocked
  };

  // A port back-end's request, as the library makes it: false when it failed,
  // with the reason in failure, when given.
  bool PortRead(uint16_t address, uint8_t& value);
  bool PortWrite(uint16_t address, uint8_t value, WriteFailure* failure = nullptr);

  // Completes the trace file and saves the state file.
  void Flush();

  // For tests and tools. The chip is the first one (of the faults and the
  // state file).
  const BenchConfig& config() const { return config_; }
  bool HasChip() const { return chip_ != nullptr; }
  bool SclHigh(uint16_t base) const;
  bool SdaHigh(uint16_t base) const;
  // The chip's registers, as of now, without bus traffic (0xFF without a chip).
  uint8_t PeekChipRegister(int reg);
  void PokeChipRegister(int reg, uint8_t value);

 private:
  struct Port;
  Port* PortAt(uint16_t base) const;
  void LoadState();
  bool SaveState();
  void OnKeptChange();
  bool AnyPullsSdaLow() const;
  bool KeepsState() const { return chip_ != nullptr || !eeproms_.empty(); }
  StoredState Fresh() const;
  StoredState Kept() const;
  void OnBusLines(bool sclHigh, bool sdaHigh);
  void TakeInSavedState();
  void RestoreStored(const struct StoredState& stored);
  bool RequestFails();
  void Debug(const std::string& message) const;

  BenchConfig config_;
  std::shared_ptr<Clock> clock_;
  std::shared_ptr<Clock> chipClock_;  // clock_ through the chip's crystal
  std::vector<std::unique_ptr<Port>> ports_;
  std::unique_ptr<ClockChip> chip_;                     // the first chip
  std::vector<std::unique_ptr<ClockChip>> otherChips_;  // of the other sub-addresses
  std::vector<std::unique_ptr<Eeprom>> eeproms_;
  std::vector<BusDevice*> devices_;  // all of the above that are there
  std::unique_ptr<VcdWriter> trace_;
  bool stateWritable_ = false;
  std::unique_ptr<StateLock> stateLock_;
  std::string stateText_;  // the state as last loaded or saved ("": none yet)
  bool inTransaction_ = false;
  bool sclWasHigh_ = true;
  bool sdaWasHigh_ = true;
  bool unsaved_ = false;     // a change made around the bus
  bool saveFailed_ = false;  // since the last port write began
  std::string saveError_;    // why the last save failed
  bool lockFailed_ = false;  // since the last port write began
  std::string lockError_;    // why the lock of the last transaction could not be had
  uint64_t requests_ = 0;    // port requests, for the port-flaky fault
  std::string setupError_;
  mutable std::mutex mutex_;
};

// The process's bench of the WIRELINK_SIM_* settings that lookup gives, made
// on the first use of those settings and flushed at exit: every use of the
// same settings gets the same bench, other settings another bench. Null with
// a reason when the settings are malformed or a configured file cannot be
// set up; a later call tries again. The hook receives the bench's
// diagnostics.
Bench* ProcessBench(const EnvironmentLookup& lookup, std::string& error, const DebugHook& debug = nullptr);
// The same from the process's environment.
Bench* ProcessBench(std::string& error, const DebugHook& debug = nullptr);

}  // namespace sim
