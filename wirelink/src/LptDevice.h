// One bus connection: an I2C master that makes every START, STOP, bit and
// acknowledge itself on a parallel port, with busy-wait delays of about half a
// bit period (HORALUX_HALF_PERIOD_NS: 5 us at 100 kHz) between the steps. The
// timing is the hardware header's; nothing here repeats it.
//
// The adapter: data bit 0 drives SDA and bit 1 drives SCL through open
// collector buffers (writing 1 lets the line go high); status bit 7 reads 1
// while SDA is low. Between steps the bus rests with SCL low.
//
// The bus is a standard-mode bus: no delay is ever shorter than one half
// period, and a transaction starts only on a free SDA line (a device that
// holds it is clocked free first, or the transfer fails).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "HoraluxHardware.h"
#include "ParallelPort.h"
#include "wirelink.h"
#include "wirelink_results.h"

namespace wirelink {

class LptDevice {
 public:
  static constexpr uint32_t kBusFrequencyHz = HORALUX_BUS_FREQUENCY_HZ;
  static constexpr uint32_t kCalibrationIterations = 100000000;
  static constexpr uint32_t kStopPauseMs = HORALUX_STOP_PAUSE_MS;
  static constexpr uint32_t kWriteGroupBytes = HORALUX_WRITE_GROUP_BYTES;
  static constexpr int kAckSamples = 10;
  static constexpr int kBusClearClocks = 9;
  static constexpr int64_t kHalfPeriodFloorNs = HORALUX_HALF_PERIOD_NS;
  // Every SCL phase lasts at least one delay, so one half period must meet
  // standard mode's shortest phases.
  static_assert(kHalfPeriodFloorNs >= HORALUX_SCL_HIGH_MIN_NS && kHalfPeriodFloorNs >= HORALUX_SCL_LOW_MIN_NS,
                "a half period shorter than standard mode allows");
  // A STOP ends with two delays (SDA high, then SCL pulled low) and a START
  // begins with two more before SDA falls: the bus-free time between them
  // is kept without any pause.
  static_assert(2 * kHalfPeriodFloorNs >= HORALUX_BUS_FREE_MIN_NS, "a STOP shorter than the bus-free time");
  static constexpr uint8_t kSdaBit = HORALUX_DATA_SDA_BIT;
  static constexpr uint8_t kSclBit = HORALUX_DATA_SCL_BIT;
  static constexpr uint8_t kSdaLowStatusBit = HORALUX_STATUS_SDA_LOW_BIT;

  using PauseMs = std::function<void(uint32_t)>;
  using PauseUs = std::function<void(uint32_t)>;

  // Creates the port (no access yet) and calibrates the delay for 100 kHz.
  LptDevice();
  // For tests: a fixed delay and pauses of one's own, no calibration. The
  // pause after a generic transfer's STOP goes to pauseUs; without one, to
  // pause in whole milliseconds (rounded up).
  LptDevice(int32_t fixedDelayCount, PauseMs pause, PauseUs pauseUs = nullptr);
  LptDevice(const LptDevice&) = delete;
  LptDevice& operator=(const LptDevice&) = delete;
  // Releases the port; sends nothing on the bus.
  virtual ~LptDevice();

  // Opens the port (through the driver the options choose) and puts the bus
  // into its idle state.
  int32_t Open(uint16_t base, const discovery::LinkOptions& options = {});

  // Writes count bytes from reg on, in groups of at most four bytes; each group
  // is a transaction of its own closed by a STOP.
  bool WriteRegisters(int32_t sub, int32_t reg, uint32_t count, const uint8_t* data, ProgressCallback callback,
                      int32_t user);
  // Reads count bytes from reg on in one transaction (repeated START).
  // False also when a port read failed; the byte being read is then not stored.
  bool ReadRegisters(int32_t sub, int32_t reg, uint32_t count, uint8_t* buffer, ProgressCallback callback,
                     int32_t user);
  // A generic transfer: the messages (checked by the caller) joined by
  // repeated STARTs and closed by one STOP, then pauseAfterStopUs of rest (0:
  // only the bus-free time the STOP's own steps keep). Reads acknowledge
  // every byte but their last, which gets the not-acknowledge clock. False
  // at the first missing acknowledge or failed port request; the failing
  // message and byte are noted for the call.
  bool Transfer(const WirelinkMessage* messages, uint32_t count, uint32_t pauseAfterStopUs);
  // Why the last transfer failed (the first thing that went wrong in it), or
  // WIRELINK_CAUSE_NONE after one that went through.
  WirelinkCause LastFailure() const { return failure; }

  int32_t DelayCount() const { return delayCount; }
  // One half bit period of busy waiting: the calibrated loop, and never less
  // than kHalfPeriodFloorNs by the monotonic clock where the platform has one.
  void Delay();
  // Sets delayCount for the given bus frequency by timing a counting loop of
  // the same shape as Delay with a millisecond clock.
  using TickSource = uint32_t (*)();
  void Calibrate(uint32_t frequencyHz, TickSource tickCountMs = nullptr);

 private:
  uint8_t AddressByte(int32_t sub) const;

  void SetDataBit(uint8_t mask, bool level);
  void SdaHigh();
  void SdaLow();
  void SclHigh();
  void SclLow();

  void ClockBit(bool sdaLevel);
  void Start();
  void Stop();
  void StopCondition();
  void PutByte(uint8_t value);
  // False when the device did not acknowledge: missing names the cause then,
  // unless a port request failed first.
  bool CheckAck(WirelinkCause missing);
  bool GetByte(uint8_t& value);
  void SendAck();
  void SendNack();
  bool WriteMessage(const WirelinkMessage& message, uint32_t& failedIndex, uint32_t& acknowledged);
  bool ReadMessage(const WirelinkMessage& message, uint32_t& failedIndex);
  bool SendAddressing(int32_t sub, int32_t reg);
  bool ReadSdaLow(bool& low);
  bool ClearBus();
  void PortFailed(const char* what);
  void Fail(WirelinkCause cause, const char* detail = "");
  // The device's 7-bit address, for the call's failure record.
  static int Address7(int32_t sub) { return HoraluxSevenBitAddress(static_cast<uint32_t>(sub)); }

  std::unique_ptr<ParallelPort> port;
  int32_t delayCount = 0;
  // A port request failed in the transfer under way / the STOP that ends it
  // after such a failure is being sent.
  bool portFailed = false;
  bool closing = false;
  WirelinkCause failure = WIRELINK_CAUSE_NONE;
  PauseMs pause;
  PauseUs pauseUs;
};

}  // namespace wirelink
