// The library on the simulated bench under the chip fault in
// WIRELINK_SIM_FAULT: random reads and writes of random lengths at random
// registers, each checked against the chip's own registers.
//
//   bus_soak [TRANSACTIONS [SEED]]     (defaults 10000 and 1)
//
// A transfer must either return 0 with exactly the bytes the chip holds, or
// return -1; a write that fails must still have stored every byte its progress
// reports reported as sent; no transfer may change a register it did not
// address (a read none at all). Writes go to the control register and the RAM
// (7-63); reads cover 0-69 and are compared on 7-63, the registers that do not
// move with time. Prints the counts; exits 1 when a transfer reported wrong
// bytes as success, a failed write lost a byte it had reported, a register
// changed that no write addressed, or a transfer returned anything but 0 and
// -1.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "sim/Bench.h"
#include "wirelink.h"

namespace {

constexpr int kFirstStable = 7;
constexpr int kLastStable = 63;
constexpr int kRegisters = 70;
constexpr uint32_t kGroupBytes = 4;  // a write goes out as one transaction per 4 bytes

struct Counts {
  long transactions = 0;
  long reads = 0;
  long writes = 0;
  long failed = 0;
  long wrongAsSuccess = 0;
  long reportedButLost = 0;
  long changedElsewhere = 0;
  long otherResult = 0;
};

bool Stable(int reg) { return reg >= kFirstStable && reg <= kLastStable; }

// Bytes the current transfer has reported through its progress callback.
uint32_t g_reported = 0;
void WIRELINK_CALL Progress(uint32_t index, uint32_t, int32_t) { g_reported = index; }

}  // namespace

int main(int argc, char** argv) {
  const long target = argc > 1 ? std::atol(argv[1]) : 10000;
  const unsigned seed = argc > 2 ? static_cast<unsigned>(std::atol(argv[2])) : 1u;
  const char* fault = std::getenv("WIRELINK_SIM_FAULT");

  BusHandle bus = nullptr;
  if (Initialize(0x378, &bus) != WIRELINK_SUCCESS) {
    std::fprintf(stderr, "the bench cannot be opened (WIRELINK_BACKEND=sim?)\n");
    return 2;
  }
  std::string error;
  sim::Bench* bench = sim::ProcessBench(error);
  if (bench == nullptr) {
    std::fprintf(stderr, "no bench: %s\n", error.c_str());
    return 2;
  }

  // The stable registers as they were after the last transfer: one that
  // changes is allowed to only within the registers a write addressed.
  std::vector<uint8_t> known(kRegisters, 0);
  for (int reg = kFirstStable; reg <= kLastStable; ++reg) known[reg] = bench->PeekChipRegister(reg);
  std::mt19937 random(seed);
  const auto pick = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  Counts counts;
  while (counts.transactions < target) {
    std::vector<uint8_t> bytes;
    int addressedFirst = 0;
    int addressedLast = -1;  // none
    g_reported = 0;
    int32_t result;
    bool wrong = false;
    if (pick(0, 1) == 0) {
      const int first = pick(0, kRegisters - 1);
      bytes.resize(static_cast<size_t>(pick(1, kRegisters - first)));
      result = ReadBuffer(bus, 0, first, bytes.data(), static_cast<uint32_t>(bytes.size()), Progress, 0);
      for (size_t i = 0; result == WIRELINK_SUCCESS && i < bytes.size(); ++i) {
        const int reg = first + static_cast<int>(i);
        wrong = wrong || (Stable(reg) && bytes[i] != bench->PeekChipRegister(reg));
      }
      counts.reads += 1;
      counts.transactions += 1;
    } else {
      const int first = pick(kFirstStable, kLastStable);
      bytes.resize(static_cast<size_t>(pick(1, kLastStable + 1 - first)));
      for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(pick(0, 255));
      addressedFirst = first;
      addressedLast = first + static_cast<int>(bytes.size()) - 1;
      result = SendBuffer(bus, 0, first, bytes.data(), static_cast<uint32_t>(bytes.size()), Progress, 0);
      const size_t held = result == WIRELINK_SUCCESS ? bytes.size() : g_reported;
      bool lost = false;
      for (size_t i = 0; i < held; ++i) {
        lost = lost || bytes[i] != bench->PeekChipRegister(first + static_cast<int>(i));
      }
      wrong = lost && result == WIRELINK_SUCCESS;
      counts.reportedButLost += lost && result != WIRELINK_SUCCESS ? 1 : 0;
      counts.writes += 1;
      // A failed write ends with the group that failed.
      counts.transactions += static_cast<long>(
          result == WIRELINK_SUCCESS ? (bytes.size() + kGroupBytes - 1) / kGroupBytes : g_reported / kGroupBytes + 1);
    }
    if (result == WIRELINK_NO_ACK) {
      counts.failed += 1;
    } else if (result != WIRELINK_SUCCESS) {
      counts.otherResult += 1;
    }
    counts.wrongAsSuccess += wrong ? 1 : 0;
    bool elsewhere = false;
    for (int reg = kFirstStable; reg <= kLastStable; ++reg) {
      const uint8_t now = bench->PeekChipRegister(reg);
      elsewhere = elsewhere || (now != known[reg] && (reg < addressedFirst || reg > addressedLast));
      known[reg] = now;
    }
    counts.changedElsewhere += elsewhere ? 1 : 0;
  }
  UnInitialize(&bus);

  std::printf(
      "fault %-12s transactions %6ld  reads %5ld  writes %5ld  failed (-1) %5ld  other results %ld  "
      "wrong bytes reported as success %ld  reported bytes lost by a failed write %ld  "
      "registers changed outside the addressed ones %ld\n",
      fault != nullptr && *fault != '\0' ? fault : "none", counts.transactions, counts.reads, counts.writes,
      counts.failed, counts.otherResult, counts.wrongAsSuccess, counts.reportedButLost, counts.changedElsewhere);
  return counts.wrongAsSuccess == 0 && counts.reportedButLost == 0 && counts.otherResult == 0 &&
                 counts.changedElsewhere == 0
             ? 0
             : 1;
}
