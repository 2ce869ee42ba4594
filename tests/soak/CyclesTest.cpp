// Initialize/UnInitialize, over and over, through the library's exports: on
// the simulated bench and on the ppdev back-end over the model of the
// kernel's parallel-port devices. Nothing may stay behind: the process's open
// descriptors and the heap in use are the same after the cycles as before,
// and the model's port is unclaimed and closed at the end.
//
// HORALUX_CYCLES sets the number of cycles (default 20; scripts/soak runs
// 1000). The resident memory is printed, not compared: the allocator keeps
// freed pages as it likes.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "FakeKernel.h"
#include "wirelink.h"

namespace {

using wirelink::testing::FakeKernel;
using wirelink::testing::PpdevService;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kHeapCountable = false;  // the sanitizer's allocator; its leak check covers the heap
#else
constexpr bool kHeapCountable = true;
#endif

struct Usage {
  long descriptors = 0;
  long residentKiB = 0;
  size_t heapInUse = 0;
};

Usage Measure() {
  Usage usage;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++usage.descriptors;
  }
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) usage.residentKiB = std::atol(line.c_str() + 6);
  }
  usage.heapInUse = mallinfo2().uordblks;
  return usage;
}

long Cycles() {
  const char* text = std::getenv("HORALUX_CYCLES");
  return text != nullptr && std::atol(text) > 0 ? std::atol(text) : 20;
}

// Runs count cycles on port 0x378; false at the first that fails.
bool Cycle(long count) {
  for (long i = 0; i < count; ++i) {
    BusHandle bus = nullptr;
    if (Initialize(0x378, &bus) != WIRELINK_SUCCESS) return false;
    UnInitialize(&bus);
  }
  return true;
}

void ExpectNothingLeftAfterCycles(const char* where) {
  ASSERT_TRUE(Cycle(3));  // the first connection sets up what the process keeps
  const Usage before = Measure();
  const long cycles = Cycles();
  ASSERT_TRUE(Cycle(cycles));
  const Usage after = Measure();
  std::printf("%s: %ld cycles; descriptors %ld -> %ld; resident %ld -> %ld KiB; heap in use %zu -> %zu bytes\n", where,
              cycles, before.descriptors, after.descriptors, before.residentKiB, after.residentKiB, before.heapInUse,
              after.heapInUse);
  EXPECT_EQ(after.descriptors, before.descriptors);
  if (kHeapCountable) {
    EXPECT_EQ(after.heapInUse, before.heapInUse);
  }
}

TEST(Cycles, OnTheSimulatedBench) {
  setenv("WIRELINK_BACKEND", "sim", 1);
  ExpectNothingLeftAfterCycles("bench");
}

TEST(Cycles, OnThePpdevModelThePortEndsUnclaimedAndClosed) {
  auto kernel = std::make_shared<FakeKernel>();
  kernel->ports[0] = FakeKernel::Port{0x378};
  PpdevService service(kernel);
  ExpectNothingLeftAfterCycles("ppdev model");
  EXPECT_EQ(kernel->ports[0].claims, 0);
  EXPECT_TRUE(kernel->openFds.empty());
}

}  // namespace
