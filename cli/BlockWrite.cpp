/*
 * Sends a run of registers in one library write and reports success only when a read-back holds
 * the same bytes. A refused write ends at once with a message saying how far the acknowledgements
 * got; a completed one goes on to the retried read and the comparison, whose exit code becomes the
 * result.
 */
#include "BlockWrite.h"

#include <cstdio>
#include <string>
#include <vector>

namespace horalux {

int CompareRegisters(const char* what, int first, const uint8_t* expected, const uint8_t* actual, uint32_t count,
                     const char* expectedName) {
  uint32_t differing = 0;
  uint32_t firstDifference = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (expected[i] == actual[i]) continue;
    // The old count is tested before it goes up, so only the first mismatch sets the index: with
    // first 0x08 and differences at offsets 2 and 5, the message says 2 bytes and register 0x0A.
    if (differing++ == 0) firstDifference = i;
  }
  if (differing == 0) return kExitOk;
  return Fail(kExitBus, "%s: %u of %u bytes differ, the first at register 0x%02X (%s 0x%02X, chip 0x%02X)", what,
              differing, count, first + static_cast<int>(firstDifference), expectedName, expected[firstDifference],
              actual[firstDifference]);
}

int WriteAndVerify(Bus& bus, const char* what, int first, const uint8_t* bytes, uint32_t count) {
  const chipops::WriteOutcome sent = bus.SendBlock(first, bytes, count);
  if (sent.stage != chipops::WriteOutcome::Stage::kDone) {
    const unsigned stoppedAt = static_cast<unsigned>(sent.failedRegister);
    // A run from 0x08 refused at 0x10 gives 8 acknowledged bytes, 0x08-0x0F. A refusal at first
    // itself gives 0 and keeps the default text, since stoppedAt - 1 would lie before the run.
    const unsigned acknowledged = stoppedAt - static_cast<unsigned>(first);
    char stored[80] = "no byte was acknowledged";
    if (acknowledged > 0) {
      std::snprintf(stored, sizeof stored, "%u of %u bytes were acknowledged (registers 0x%02X-0x%02X)", acknowledged,
                    count, static_cast<unsigned>(first), stoppedAt - 1);
    }
    return Fail(kExitBus,
                "writing %s failed at register 0x%02X of %s: %s; %s; from register 0x%02X on, no register is known to "
                "be written",
                what, stoppedAt, bus.Device().c_str(), FailureText(sent.failure).c_str(), stored, stoppedAt);
  }
  std::vector<uint8_t> readBack(count);
  const int32_t read = bus.ReadWithRetries(first, readBack.data(), count);
  if (read != WIRELINK_SUCCESS) return bus.ReadFailed((std::string("reading ") + what + " back").c_str(), read);
  const std::string mismatch = std::string(what) + " reads back otherwise";
  return CompareRegisters(mismatch.c_str(), first, bytes, readBack.data(), count, "wrote");
}

}  // namespace horalux
