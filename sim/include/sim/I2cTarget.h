// The bus side of an I2C target (slave), as a pure state machine fed with the
// levels of SCL and SDA after every change of either. It finds START, repeated
// START and STOP wherever they come (a byte cut short by one is dropped),
// samples SDA on rising SCL, drives its acknowledge and its read bits while SCL
// is low, and lets SDA go when the master does not acknowledge, when a STOP or
// START comes, or after the last bit of a byte it sent.
//
// It leaves the meaning of the bytes to an I2cDevice.
#pragma once

#include <cstdint>

namespace sim {

class I2cDevice {
 public:
  virtual ~I2cDevice() = default;
  // A START; repeated when no STOP came since the last one.
  virtual void OnStart(bool repeated) = 0;
  // The byte after a START. True to acknowledge; bit 0 tells the direction.
  // A byte that is not acknowledged leaves the target idle until the next
  // START or STOP.
  virtual bool OnAddress(uint8_t addressByte) = 0;
  // A byte the master wrote. True to acknowledge; false leaves the target idle.
  virtual bool OnWrite(uint8_t value) = 0;
  // The next byte to send to the master.
  virtual uint8_t OnRead() = 0;
  // A STOP that ends a transaction (after a START).
  virtual void OnStop() = 0;
};

class I2cTarget {
 public:
  // Starts watching a bus whose lines are at these levels.
  I2cTarget(I2cDevice& device, bool sclHigh, bool sdaHigh);

  void OnLines(bool sclHigh, bool sdaHigh);

  // Takes up a read whose master stopped clocking in the middle of value, with
  // its last bitsLeft bits (1..8) still to send: the next of them goes on SDA
  // now, one more at each fall of SCL, and then the target carries on as
  // after any byte it sent. Call while SCL is low.
  void ResumeSending(uint8_t value, int bitsLeft);

  bool PullsSdaLow() const { return pullSdaLow_; }

 private:
  enum class Phase {
    kIdle,               // not taking part: waits for START or STOP
    kReceive,            // shifting in a byte from the master
    kAcknowledge,        // holding SDA low for the ninth clock
    kSend,               // driving the bits of a byte to the master
    kMasterAcknowledge,  // the master's ninth clock after a byte sent
  };

  void Start();
  void Stop();
  void OnClockRise(bool sdaHigh);
  void OnClockFall();
  void ByteReceived();
  void SendNextByte();

  I2cDevice& device_;
  bool scl_;
  bool sda_;
  Phase phase_ = Phase::kIdle;
  bool inTransaction_ = false;  // between a START and its STOP
  bool addressNext_ = false;    // the byte being received is an address
  bool reading_ = false;        // the master reads after the acknowledge
  bool masterAcknowledged_ = false;
  uint8_t shift_ = 0;
  int bits_ = 0;
  bool pullSdaLow_ = false;
};

}  // namespace sim
