/*
 * Plays three registers of a parallel port: each data write becomes a pair of SDA and SCL levels,
 * which are compared with the previous pair and recorded as a START, a STOP or a bit. Status reads
 * answer from SDA, the held-pulse count and the test's function. Pending bits turn into tokens at
 * the next START or STOP; Trace adds them to a copy, so calling it disturbs nothing.
 */
#include "FakeBus.h"

#include <cstdio>
#include <utility>

namespace wirelink::testing {

bool FakeBus::Read(uint16_t address, uint8_t& value) {
  switch (address - kBase) {
    case 0:
      if (++dataReads == failingDataRead) return false;
      value = dataLatch;
      return true;
    case 1: {
      ++statusReads;
      // The read is counted first, so a limit of 3 lets three reads through and fails from the
      // fourth on; a limit of 0 fails them all.
      if (failStatusReads || (statusReadsBeforeFailure >= 0 && statusReads > statusReadsBeforeFailure)) {
        return false;
      }
      const bool low = !sda || heldPulses != 0 || (!stoppedBefore && sdaLowAnswer(*this));
      value = low ? 0x80 : 0x00;
      return true;
    }
    case 2:
      value = controlRaw;
      return true;
    default:
      return false;
  }
}

bool FakeBus::Write(uint16_t address, uint8_t value) {
  switch (address - kBase) {
    case 0:
      if (++dataWrites == failingDataWrite) return false;
      if ((value & 0xFC) != (dataLatch & 0xFC)) upperBitsChanged = true;
      dataLatch = value;
      LinesChanged((value & 0x01) != 0, (value & 0x02) != 0);
      return true;
    case 2:
      controlWrites.push_back(value);
      controlRaw = keepsDirectionBit ? value : static_cast<uint8_t>(value & ~0x20);
      return true;
    default:
      return false;
  }
}

void FakeBus::LinesChanged(bool newSda, bool newScl) {
  // A START or STOP needs SCL high both before and after the change. If SDA moves in the same
  // write that raises SCL, the new level is taken as a bit.
  if (scl && newScl && sda && !newSda) {
    FlushBits();
    conditions.push_back("S");
    ++starts;
    segment = stoppedBefore ? 0 : segment + 1;
    stoppedBefore = false;
  } else if (scl && newScl && !sda && newSda) {
    FlushBits();
    conditions.push_back("P");
    ++stops;
    stoppedBefore = true;
  } else if (!scl && newScl) {
    bits.push_back(newSda ? '1' : '0');
  } else if (scl && !newScl && heldPulses > 0) {
    --heldPulses;
  }
  sda = newSda;
  scl = newScl;
}

void FakeBus::FlushBits() {
  for (std::string& token : BitTokens()) conditions.push_back(std::move(token));
  bits.clear();
}

std::vector<std::string> FakeBus::BitTokens() const {
  std::vector<std::string> tokens;
  size_t at = 0;
  // The high bit comes first: 110100001 gives "D0n". An incomplete frame is left to the loop
  // below.
  for (; !stoppedBefore && at + 9 <= bits.size(); at += 9) {
    unsigned byte = 0;
    for (size_t bit = 0; bit < 8; ++bit) byte = (byte << 1) | (bits[at + bit] == '1' ? 1u : 0u);
    char frame[8];
    std::snprintf(frame, sizeof frame, "%02X%c", byte, bits[at + 8] == '1' ? 'n' : 'a');
    tokens.push_back(frame);
  }
  for (; at < bits.size(); ++at) tokens.push_back(std::string("+") + bits[at]);
  return tokens;
}

std::string FakeBus::Trace() const {
  std::string joined;
  std::vector<std::string> tokens = conditions;
  for (std::string& token : BitTokens()) tokens.push_back(std::move(token));
  for (const std::string& token : tokens) {
    if (!joined.empty()) joined += ' ';
    joined += token;
  }
  return joined;
}

std::unique_ptr<PortDriver> FakeDriverService::Install(const std::string&, const std::string&) {
  ++installs;
  if (installFails) return nullptr;
  auto fresh = std::make_unique<FakeBus>();
  bus = fresh.get();
  if (onInstall) onInstall(*bus);
  return fresh;
}

}  // namespace wirelink::testing
