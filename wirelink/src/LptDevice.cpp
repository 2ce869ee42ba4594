#include "LptDevice.h"

#include <string>
#include <utility>

#include "BusClock.h"
#include "CallFailure.h"
#include "DebugLog.h"

namespace wirelink {

LptDevice::LptDevice() : port(std::make_unique<ParallelPort>()), pause(SleepMs), pauseUs(SleepUs) {
  Calibrate(kBusFrequencyHz);
}

LptDevice::LptDevice(int32_t fixedDelayCount, PauseMs pauseMs, PauseUs pauseMicroseconds)
    : port(std::make_unique<ParallelPort>()),
      delayCount(fixedDelayCount),
      pause(std::move(pauseMs)),
      pauseUs(std::move(pauseMicroseconds)) {
  if (!pauseUs) {
    pauseUs = [this](uint32_t us) { pause((us + 999u) / 1000u); };
  }
}

LptDevice::~LptDevice() = default;

namespace {

// The one counting loop of the calibration and of Delay, so that an
// iteration timed by the calibration lasts as long as an iteration of Delay.
// The counter lives in memory (volatile), so no optimisation removes or
// shortens the loop; none runs when iterations is 0 or less.
__attribute__((noinline)) void CountTo(int32_t iterations) {
  for (volatile int32_t counter = 1; counter <= iterations; counter = counter + 1) {
  }
}

}  // namespace

void LptDevice::Calibrate(uint32_t frequencyHz, TickSource tickCountMs) {
  if (frequencyHz == 0) {
    frequencyHz = kBusFrequencyHz;
  }
  if (tickCountMs == nullptr) {
    tickCountMs = CalibrationTickMs;
  }
  const uint32_t startMs = tickCountMs();
  CountTo(static_cast<int32_t>(kCalibrationIterations));
  uint32_t elapsedMs = tickCountMs() - startMs;
  if (elapsedMs == 0) {
    elapsedMs = 1;  // a clock too coarse to see the loop must not divide by zero
  }
  const uint32_t halfPeriodUs = 1000000u / (2u * frequencyHz);
  delayCount = static_cast<int32_t>((kCalibrationIterations * halfPeriodUs) / (elapsedMs * 1000u));
}

// The loop alone is only as long as its calibration was right; a calibration
// that came out short would clock the bus faster than a standard-mode device
// can follow. The monotonic clock puts a floor under it: a busy machine can
// only make a delay longer.
void LptDevice::Delay() {
  const int64_t startNs = MonotonicNs();
  CountTo(delayCount);
  if (startNs < 0) {
    return;  // no fine clock here: the calibrated loop alone
  }
  while (MonotonicNs() - startNs < kHalfPeriodFloorNs) {
  }
}

int32_t LptDevice::Open(uint16_t base, const discovery::LinkOptions& options) {
  const int32_t opened = port->Open(base, options);
  if (opened != kPortOk) {
    return opened;
  }
  SdaHigh();
  SclLow();
  Delay();
  Stop();
  Stop();
  return kPortOk;
}

uint8_t LptDevice::AddressByte(int32_t sub) const { return HoraluxBusAddress(static_cast<uint32_t>(sub)); }

// ---- line steps: read-modify-write of the data register, other bits kept

// A request that fails leaves the line where it was, so what the device sees
// is no longer what the engine sends: the transaction is abandoned (no more
// line changes but those of the closing STOP) and fails.
void LptDevice::SetDataBit(uint8_t mask, bool level) {
  if (!port || (portFailed && !closing)) return;
  uint8_t data = 0;
  if (port->ReadData(data) != kPortOk) {
    PortFailed("the data register could not be read");
    return;
  }
  data = level ? static_cast<uint8_t>(data | mask) : static_cast<uint8_t>(data & ~mask);
  if (port->WriteData(data) != kPortOk) {
    PortFailed("the data register could not be written");
  }
}

void LptDevice::PortFailed(const char* what) {
  if (!portFailed) {
    DebugLog("%s in the middle of a transaction: it is ended with a STOP and fails", what);
  }
  portFailed = true;
  Fail(WIRELINK_CAUSE_PORT_REQUEST_FAILED, (std::string("a port request failed: ") + what).c_str());
}

// The first cause of a transfer is the one kept: what followed it (a port
// request failing in the STOP after a refused byte) is a consequence.
void LptDevice::Fail(WirelinkCause cause, const char* detail) {
  if (failure != WIRELINK_CAUSE_NONE) return;
  failure = cause;
  NoteFailure(cause, 0, detail);
}

void LptDevice::SdaHigh() { SetDataBit(kSdaBit, true); }
void LptDevice::SdaLow() { SetDataBit(kSdaBit, false); }
void LptDevice::SclHigh() { SetDataBit(kSclBit, true); }
void LptDevice::SclLow() { SetDataBit(kSclBit, false); }

// ---- bus steps; each starts and ends with SCL low

// SDA falls while SCL is high.
void LptDevice::Start() {
  SdaHigh();
  Delay();
  SclHigh();
  Delay();
  SdaLow();
  Delay();
  SclLow();
  Delay();
}

// The STOP of the chip's own calls, followed by their 10 ms pause.
void LptDevice::Stop() {
  StopCondition();
  pause(kStopPauseMs);
}

// SDA rises while SCL is high; then SCL is pulled low again, so the idle bus
// is SCL low, SDA high.
void LptDevice::StopCondition() {
  // Every step is tried, also after a failed request: the STOP ends whatever
  // the device took the lines for.
  const bool wasClosing = closing;
  closing = true;
  if (portFailed) {
    // The abandoned step may have left SCL high: pulled low first, so that
    // SDA going low is no START.
    SclLow();
    Delay();
  }
  SdaLow();
  Delay();
  SclHigh();
  Delay();
  SdaHigh();
  Delay();
  SclLow();
  Delay();
  closing = wasClosing;
}

// One clock with SDA at the given level: SDA set while SCL is low, then a
// high and a low half of SCL. SCL low before and after.
void LptDevice::ClockBit(bool sdaLevel) {
  if (sdaLevel) {
    SdaHigh();
  } else {
    SdaLow();
  }
  Delay();
  SclHigh();
  Delay();
  SclLow();
  Delay();
}

// Bits most significant first; SDA released afterwards for the acknowledge.
void LptDevice::PutByte(uint8_t value) {
  for (int bit = 7; bit >= 0; --bit) {
    ClockBit(((value >> bit) & 1u) != 0);
  }
  SdaHigh();
}

// SDA as the status register reads it back; false when the read failed.
bool LptDevice::ReadSdaLow(bool& low) {
  uint8_t status = 0;
  if (portFailed) return false;
  if (port->ReadStatus(status) != kPortOk) {
    PortFailed("the status register could not be read");
    return false;
  }
  low = (status & kSdaLowStatusBit) != 0;
  return true;
}

// SDA released, SCL high; the device acknowledges by pulling SDA low within
// ten samples. Any failed request of the transaction so far counts as no
// acknowledge: the byte just sent may not be the one the device took.
bool LptDevice::CheckAck(WirelinkCause missing) {
  SdaHigh();
  Delay();
  SclHigh();
  bool acknowledged = false;
  for (int sample = 0; sample < kAckSamples && !acknowledged; ++sample) {
    Delay();
    bool low = false;
    acknowledged = ReadSdaLow(low) && low;
  }
  SclLow();
  Delay();
  if (!acknowledged) Fail(missing);  // kept only when no port request failed before
  return acknowledged && !portFailed;
}

// Eight bits, most significant first, sampled while SCL is high. A failed
// status read ends the byte with SCL low again and reports failure, so that
// no wrong bit is passed on as read.
bool LptDevice::GetByte(uint8_t& value) {
  uint8_t assembled = 0;
  for (int bit = 0; bit < 8; ++bit) {
    SclHigh();
    Delay();
    bool low = false;
    if (!ReadSdaLow(low)) {
      SclLow();
      Delay();
      return false;
    }
    assembled = static_cast<uint8_t>((assembled << 1) | (low ? 0u : 1u));
    SclLow();
    Delay();
  }
  SdaHigh();
  if (portFailed) return false;
  value = assembled;
  return true;
}

// The master's acknowledge of a received byte: SDA low for one clock.
void LptDevice::SendAck() {
  ClockBit(false);
  SdaHigh();
}

// The master's not-acknowledge after the last byte of a read (SDA released
// by GetByte): SDA high for one clock, so the device lets go of the bus.
void LptDevice::SendNack() { ClockBit(true); }

// Before a transaction's first START (SCL low, SDA released): SDA must be
// free. A device whose master vanished in the middle of a read keeps driving
// its bit and waits for clocks; up to nine clocks with SDA released let it
// shift out the rest of its byte and let go, and a STOP then resets it. False
// when SDA stays low or the status cannot be read: nothing more is sent then.
bool LptDevice::ClearBus() {
  bool low = false;
  if (!ReadSdaLow(low)) {
    DebugLog("the status register could not be read before a START");
    return false;
  }
  if (!low) {
    return true;
  }
  for (int clock = 1; clock <= kBusClearClocks; ++clock) {
    ClockBit(true);
    if (!ReadSdaLow(low)) {
      DebugLog("the status register could not be read while clearing the bus");
      return false;
    }
    if (!low) {
      DebugLog("SDA was held low; %d clock(s) freed it", clock);
      Stop();
      return true;
    }
  }
  Fail(WIRELINK_CAUSE_BUS_HELD_LOW,
       "SDA stayed low through nine clearing clocks: a device holds the bus, or the line is shorted to ground or "
       "has no pull-up");
  return false;
}

// START, address byte for writing, register address; false at the first
// missing acknowledge.
bool LptDevice::SendAddressing(int32_t sub, int32_t reg) {
  Start();
  PutByte(AddressByte(sub));
  if (!CheckAck(WIRELINK_CAUSE_ADDRESS_NOT_ACKNOWLEDGED)) return false;
  PutByte(static_cast<uint8_t>(static_cast<uint32_t>(reg) & 0xFFu));
  return CheckAck(WIRELINK_CAUSE_DATA_NOT_ACKNOWLEDGED);
}

bool LptDevice::WriteRegisters(int32_t sub, int32_t reg, uint32_t count, const uint8_t* data, ProgressCallback callback,
                               int32_t user) {
  portFailed = false;
  failure = WIRELINK_CAUSE_NONE;
  bool ok = true;
  uint32_t index = 1;  // 1-based position of the next byte
  int32_t groupRegister = reg;
  uint32_t written = 0;  // bytes of groups whose STOP went through
  uint32_t failedIndex = 0;
  int32_t failedRegister = reg;
  while (index <= count) {
    if (!ClearBus()) {
      NoteWhere(Address7(sub), reg, 0, written);
      return false;  // the bus is held: nothing more goes out
    }
    const uint32_t groupStart = index;
    if (!SendAddressing(sub, groupRegister)) {
      ok = false;
      break;
    }
    for (uint32_t inGroup = 0; inGroup < kWriteGroupBytes; ++inGroup) {
      PutByte(data[index - 1]);
      if (!CheckAck(WIRELINK_CAUSE_DATA_NOT_ACKNOWLEDGED)) {
        ok = false;
        failedIndex = index;
        failedRegister = groupRegister;
        break;
      }
      if (callback != nullptr) {
        callback(index, count, user);
      }
      ++index;
      groupRegister = static_cast<int32_t>(static_cast<uint32_t>(groupRegister) + 1u);
      if (index > count) break;
    }
    Stop();
    // What the device acknowledged is known stored once the STOP that ends
    // its group went through; a group whose STOP failed is not counted.
    if (!portFailed) written += index - groupStart;
    if (!ok) break;
  }
  Stop();
  if (!ok || portFailed) NoteWhere(Address7(sub), failedRegister, failedIndex, written);
  return ok && !portFailed;
}

bool LptDevice::ReadRegisters(int32_t sub, int32_t reg, uint32_t count, uint8_t* buffer, ProgressCallback callback,
                              int32_t user) {
  portFailed = false;
  failure = WIRELINK_CAUSE_NONE;
  if (!ClearBus()) {
    NoteWhere(Address7(sub), reg, 0, 0);
    return false;  // the bus is held: nothing goes out, the buffer stays as it was
  }
  uint32_t failedIndex = 0;
  bool ok = SendAddressing(sub, reg);
  if (ok) {
    Start();  // repeated START, no STOP before it
    PutByte(static_cast<uint8_t>(AddressByte(sub) | 1u));
    ok = CheckAck(WIRELINK_CAUSE_ADDRESS_NOT_ACKNOWLEDGED);
  }
  if (ok) {
    for (uint32_t index = 1; index <= count; ++index) {
      if (!GetByte(buffer[index - 1])) {
        ok = false;
        failedIndex = index;
        break;
      }
      if (index < count) {
        SendAck();
      }
      if (callback != nullptr) {
        callback(index, count, user);
      }
    }
  }
  // No acknowledge clock of its own after the last byte: the STOP's first
  // half is the ninth clock the device sees.
  Stop();
  if (!ok || portFailed) {
    NoteWhere(Address7(sub), static_cast<int32_t>(static_cast<uint32_t>(reg) + (failedIndex > 0 ? failedIndex - 1 : 0)),
              failedIndex, 0);
  }
  return ok && !portFailed;
}

// The data bytes of a write message after its address, each acknowledged.
bool LptDevice::WriteMessage(const WirelinkMessage& message, uint32_t& failedIndex, uint32_t& acknowledged) {
  for (uint32_t index = 1; index <= message.length; ++index) {
    PutByte(message.data[index - 1]);
    if (!CheckAck(WIRELINK_CAUSE_DATA_NOT_ACKNOWLEDGED)) {
      failedIndex = index;
      return false;
    }
    acknowledged = index;
  }
  return true;
}

// The data bytes of a read message after its address: an acknowledge after
// each but the last, a not-acknowledge after the last.
bool LptDevice::ReadMessage(const WirelinkMessage& message, uint32_t& failedIndex) {
  for (uint32_t index = 1; index <= message.length; ++index) {
    if (!GetByte(message.data[index - 1])) {
      failedIndex = index;
      return false;
    }
    if (index < message.length) {
      SendAck();
    } else {
      SendNack();
    }
  }
  if (portFailed) failedIndex = message.length;  // the closing clock went wrong
  return !portFailed;
}

bool LptDevice::Transfer(const WirelinkMessage* messages, uint32_t count, uint32_t pauseAfterStopUs) {
  portFailed = false;
  failure = WIRELINK_CAUSE_NONE;
  if (!ClearBus()) {
    NoteMessage(0, -1, false, 0, 0, 0);
    return false;  // the bus is held: nothing goes out
  }
  bool ok = true;
  uint32_t number = 0;  // 1-based, of the message under way
  uint32_t failedIndex = 0;
  uint32_t acknowledged = 0;
  while (ok && number < count) {
    const WirelinkMessage& message = messages[number++];
    const bool reading = (message.flags & WIRELINK_MESSAGE_READ) != 0;
    failedIndex = 0;
    acknowledged = 0;
    Start();  // a repeated START from the second message on, no STOP before it
    PutByte(static_cast<uint8_t>((message.address << 1) | (reading ? 1u : 0u)));
    ok = CheckAck(WIRELINK_CAUSE_ADDRESS_NOT_ACKNOWLEDGED) &&
         (reading ? ReadMessage(message, failedIndex) : WriteMessage(message, failedIndex, acknowledged));
  }
  StopCondition();
  if (pauseAfterStopUs > 0) pauseUs(pauseAfterStopUs);
  if (ok && !portFailed) return true;
  // A failure in the STOP itself (a port request, a state not saved) comes
  // after the last message: what it wrote is not known kept.
  const WirelinkMessage& failed = messages[number - 1];
  const bool reading = (failed.flags & WIRELINK_MESSAGE_READ) != 0;
  NoteMessage(number, failed.address, reading, failed.length, failedIndex, ok ? 0 : acknowledged);
  return false;
}

}  // namespace wirelink
