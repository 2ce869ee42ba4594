/*
 * Decodes the two I2C lines for one device. OnLines compares the new levels with the last ones and
 * finds a START, a STOP or a clock edge; bits are sampled when SCL rises, and SDA is changed after
 * it falls. Phases lead from receiving a byte through its acknowledge to the next byte, or to
 * sending and the master's acknowledge. The device decides on addresses and data through its
 * callbacks, and pullSdaLow_ holds what the target does to SDA.
 */
#include "sim/I2cTarget.h"

namespace sim {

I2cTarget::I2cTarget(I2cDevice& device, bool sclHigh, bool sdaHigh) : device_(device), scl_(sclHigh), sda_(sdaHigh) {}

void I2cTarget::OnLines(bool sclHigh, bool sdaHigh) {
  // SCL must be high before and after for an SDA edge to be a START or STOP. If both lines change
  // at once, it counts as a clock edge.
  const bool sclSteadyHigh = scl_ && sclHigh;
  const bool sclRose = sclHigh && !scl_;
  const bool sclFell = !sclHigh && scl_;
  const bool sdaFell = sda_ && !sdaHigh;
  const bool sdaRose = !sda_ && sdaHigh;
  scl_ = sclHigh;
  sda_ = sdaHigh;

  if (sclSteadyHigh && sdaFell) {
    Start();
  } else if (sclSteadyHigh && sdaRose) {
    Stop();
  } else if (sclRose) {
    OnClockRise(sdaHigh);
  } else if (sclFell) {
    OnClockFall();
  }
}

void I2cTarget::ResumeSending(uint8_t value, int bitsLeft) {
  inTransaction_ = true;
  reading_ = true;
  shift_ = value;
  // The bit now on the line is among those left: with bitsLeft = 3, bits_ is 5 and the mask 0x04
  // selects the third bit from the end.
  bits_ = 8 - bitsLeft;
  phase_ = Phase::kSend;
  pullSdaLow_ = (shift_ & (0x80 >> bits_)) == 0;
}

void I2cTarget::Start() {
  // Read before the flag is set: a START without a STOP since the last one is a repeated one.
  const bool repeated = inTransaction_;
  inTransaction_ = true;
  pullSdaLow_ = false;
  phase_ = Phase::kReceive;
  addressNext_ = true;
  shift_ = 0;
  bits_ = 0;
  device_.OnStart(repeated);
}

void I2cTarget::Stop() {
  pullSdaLow_ = false;
  phase_ = Phase::kIdle;
  // A STOP outside a transaction is not passed to the device.
  if (inTransaction_) {
    inTransaction_ = false;
    device_.OnStop();
  }
}

// SCL rose: the bit on SDA is valid now.
void I2cTarget::OnClockRise(bool sdaHigh) {
  switch (phase_) {
    case Phase::kReceive:
      shift_ = static_cast<uint8_t>((shift_ << 1) | (sdaHigh ? 1 : 0));
      ++bits_;
      break;
    case Phase::kMasterAcknowledge:
      // Low: the master wants another byte. High: it is done; stay off the
      // bus until it ends the transaction.
      masterAcknowledged_ = !sdaHigh;
      if (!masterAcknowledged_) {
        phase_ = Phase::kIdle;
      }
      break;
    case Phase::kIdle:
    case Phase::kAcknowledge:
    case Phase::kSend:
      break;
  }
}

// SCL fell: SDA may change now.
void I2cTarget::OnClockFall() {
  switch (phase_) {
    case Phase::kReceive:
      // Also reached by the fall right after a START, where bits_ is 0 and nothing is due.
      if (bits_ == 8) {
        ByteReceived();
      }
      break;
    case Phase::kAcknowledge:
      pullSdaLow_ = false;
      // The fall that ends the acknowledge must already put out the first bit of a read.
      if (reading_) {
        SendNextByte();
      } else {
        phase_ = Phase::kReceive;
        shift_ = 0;
        bits_ = 0;
      }
      break;
    case Phase::kSend:
      ++bits_;
      if (bits_ == 8) {
        pullSdaLow_ = false;
        masterAcknowledged_ = false;
        phase_ = Phase::kMasterAcknowledge;
      } else {
        pullSdaLow_ = (shift_ & (0x80 >> bits_)) == 0;
      }
      break;
    case Phase::kMasterAcknowledge:
      if (masterAcknowledged_) {
        SendNextByte();
      }
      break;
    case Phase::kIdle:
      break;
  }
}

void I2cTarget::ByteReceived() {
  bool acknowledge;
  if (addressNext_) {
    addressNext_ = false;
    reading_ = (shift_ & 0x01) != 0;
    acknowledge = device_.OnAddress(shift_);
  } else {
    acknowledge = device_.OnWrite(shift_);
  }
  shift_ = 0;
  bits_ = 0;
  // After a refusal the target ignores the clock until the next START.
  phase_ = acknowledge ? Phase::kAcknowledge : Phase::kIdle;
  pullSdaLow_ = acknowledge;
}

void I2cTarget::SendNextByte() {
  shift_ = device_.OnRead();
  bits_ = 0;
  phase_ = Phase::kSend;
  // Bits go out highest first; a 0 pulls SDA low, a 1 releases it.
  pullSdaLow_ = (shift_ & 0x80) == 0;
}

}  // namespace sim
