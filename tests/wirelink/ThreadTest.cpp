// Two threads on the real shared library and the simulated bench, through the
// exports only: on one handle, and on two handles of one port. Each thread
// writes registers of its own and reads the whole RAM; whatever the other
// thread does at the same time, every read gives the bytes last written, and
// reads change nothing. Built on its own so that it also runs under
// ThreadSanitizer (scripts/test).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <thread>

#include "wirelink.h"

namespace {

constexpr int kOperations = 1000;
constexpr int kRamFirst = 8;
constexpr int kRamCount = 56;
constexpr int kOwnCount = 8;  // thread t writes kRamFirst + 8t .. + 7
constexpr int kUntouchedFirst = kRamFirst + 2 * kOwnCount;

uint8_t Pattern(int reg) { return static_cast<uint8_t>(0xA5 ^ (reg * 29)); }

struct Tally {
  int wrongBytes = 0;
  int failed = 0;
};

// One thread's share: writes at its own registers, reads of the whole RAM,
// each read checked against its model of its registers and the pattern of
// the registers nobody writes.
void Work(BusHandle bus, int thread, Tally& tally) {
  const int first = kRamFirst + thread * kOwnCount;
  std::array<uint8_t, kOwnCount> model{};
  for (int i = 0; i < kOwnCount; ++i) model[i] = Pattern(first + i);
  uint32_t seed = 12345u + static_cast<uint32_t>(thread) * 7919u;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7FFFu;
  };
  for (int op = 0; op < kOperations; ++op) {
    const int offset = static_cast<int>(next() % kOwnCount);
    switch (next() % 4) {
      case 0: {  // one byte
        const uint8_t value = static_cast<uint8_t>(next());
        if (SendByte(bus, 0, first + offset, value) != WIRELINK_SUCCESS) {
          ++tally.failed;
          break;
        }
        model[offset] = value;
        break;
      }
      case 1: {  // a run within the thread's registers
        uint8_t data[4];
        const int count = std::min(4, kOwnCount - offset);
        for (int i = 0; i < count; ++i) data[i] = static_cast<uint8_t>(next());
        if (SendBuffer(bus, 0, first + offset, data, static_cast<uint32_t>(count), nullptr, 0) != WIRELINK_SUCCESS) {
          ++tally.failed;
          break;
        }
        for (int i = 0; i < count; ++i) model[offset + i] = data[i];
        break;
      }
      case 2: {  // one byte read
        uint8_t value = 0;
        if (ReadByte(bus, 0, first + offset, &value) != WIRELINK_SUCCESS) {
          ++tally.failed;
        } else if (value != model[offset]) {
          ++tally.wrongBytes;
        }
        break;
      }
      default: {  // the whole RAM
        uint8_t ram[kRamCount] = {};
        if (ReadBuffer(bus, 0, kRamFirst, ram, kRamCount, nullptr, 0) != WIRELINK_SUCCESS) {
          ++tally.failed;
          break;
        }
        for (int i = 0; i < kOwnCount; ++i) tally.wrongBytes += ram[first - kRamFirst + i] != model[i];
        for (int reg = kUntouchedFirst; reg < kRamFirst + kRamCount; ++reg) {
          tally.wrongBytes += ram[reg - kRamFirst] != Pattern(reg);
        }
      }
    }
  }
}

void RunTwoThreads(bool twoHandles) {
  setenv("WIRELINK_BACKEND", "sim", 1);
  for (const char* name : {"WIRELINK_SIM_FAULT", "WIRELINK_SIM_PORT", "WIRELINK_SIM_STATE", "WIRELINK_SIM_TRACE"}) {
    unsetenv(name);
  }
  BusHandle buses[2] = {nullptr, nullptr};
  ASSERT_EQ(Initialize(0x378, &buses[0]), WIRELINK_SUCCESS);
  if (twoHandles) {
    ASSERT_EQ(Initialize(0x378, &buses[1]), WIRELINK_SUCCESS);
  } else {
    buses[1] = buses[0];
  }
  uint8_t ram[kRamCount];
  for (int i = 0; i < kRamCount; ++i) ram[i] = Pattern(kRamFirst + i);
  ASSERT_EQ(SendBuffer(buses[0], 0, kRamFirst, ram, kRamCount, nullptr, 0), WIRELINK_SUCCESS);

  Tally tallies[2];
  std::thread other(Work, buses[1], 1, std::ref(tallies[1]));
  Work(buses[0], 0, tallies[0]);
  other.join();

  for (int thread = 0; thread < 2; ++thread) {
    EXPECT_EQ(tallies[thread].wrongBytes, 0) << "thread " << thread;
    EXPECT_EQ(tallies[thread].failed, 0) << "thread " << thread;
  }
  uint8_t after[kRamCount] = {};
  ASSERT_EQ(ReadBuffer(buses[0], 0, kRamFirst, after, kRamCount, nullptr, 0), WIRELINK_SUCCESS);
  int changedByReads = 0;
  for (int reg = kUntouchedFirst; reg < kRamFirst + kRamCount; ++reg) {
    changedByReads += after[reg - kRamFirst] != Pattern(reg);
  }
  EXPECT_EQ(changedByReads, 0);
  if (twoHandles) UnInitialize(&buses[1]);
  UnInitialize(&buses[0]);
}

TEST(Threads, TwoThreadsOnOneHandle) { RunTwoThreads(false); }

TEST(Threads, TwoThreadsOnTwoHandlesOfOnePort) { RunTwoThreads(true); }

}  // namespace
