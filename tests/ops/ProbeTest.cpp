/*
 * Runs ProbeSubAddresses against a fake read function and checks both the calls it makes and the
 * results it hands back. FakeRead goes into the Read slot of an EntryPoints, so no bus is needed.
 * Being a plain function, it has no object to keep state in: it takes its answers from gAnswering
 * and writes its calls to gLog, so a case must set the one and clear the other before it probes.
 */
#include "Probe.h"

#include <gtest/gtest.h>

#include <string>

namespace chipops {
namespace {

// Answers at the sub-addresses of gAnswering, -1 elsewhere; logs every call.
std::string gAnswering;
std::string gLog;

int32_t WIRELINK_CALL FakeRead(BusHandle handle, int32_t sub, int32_t reg, uint8_t*, uint32_t count, ProgressCallback,
                               int32_t, WirelinkFailure*) {
  gLog += "h" + std::to_string(reinterpret_cast<intptr_t>(handle)) + " s" + std::to_string(sub) + " r" +
          std::to_string(reg) + " n" + std::to_string(count) + ";";
  // Sub-address 2 is looked up as the character '2', which works for one-digit numbers only.
  return gAnswering.find(static_cast<char>('0' + sub)) != std::string::npos ? WIRELINK_SUCCESS : WIRELINK_NO_ACK;
}

TEST(Probe, EachSubAddressIsReadOnceAndTheAnswersCounted) {
  EntryPoints entry;
  entry.Read = FakeRead;
  // The handle is never dereferenced, only logged as h7, which shows that the probe passes it on
  // unchanged.
  const BusHandle handle = reinterpret_cast<BusHandle>(intptr_t{7});
  const struct {
    const char* answering;
    int count;
  } cases[] = {{"", 0}, {"0", 1}, {"27", 2}, {"01234567", 8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answering);
    gAnswering = c.answering;
    gLog.clear();
    const ProbeResult probe = ProbeSubAddresses(entry, handle);
    // The log is the same for all cases, so a read without an answer is neither tried again nor
    // ends the walk early.
    EXPECT_EQ(gLog, "h7 s0 r0 n1;h7 s1 r0 n1;h7 s2 r0 n1;h7 s3 r0 n1;h7 s4 r0 n1;h7 s5 r0 n1;h7 s6 r0 n1;h7 s7 r0 n1;");
    EXPECT_EQ(probe.Answering(), c.count);
    for (int sub = 0; sub < kSubAddressCount; ++sub) {
      const bool answers = gAnswering.find(static_cast<char>('0' + sub)) != std::string::npos;
      EXPECT_EQ(probe.Answers(sub), answers) << sub;
      EXPECT_EQ(probe.results[static_cast<std::size_t>(sub)], answers ? WIRELINK_SUCCESS : WIRELINK_NO_ACK) << sub;
    }
  }
}

}  // namespace
}  // namespace chipops
