/*
 * Tests ChipLink's retries, register writes and block writes without the library or a chip. The
 * fakes stand in for the library's entry points and take their results from a Script, while
 * FakeSettings answers as the front end would; both write to the Script's one log, so a test can
 * compare the exact order of questions, calls and pauses. The entry points are plain functions
 * with no room for an object, so they find the Script through gScript, which the fixture sets for
 * the length of each test.
 */
#include "ChipLink.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace chipops {
namespace {

// The library as a script: each ReadBuffer and SendByte takes the next
// result of its list (success once the list is used up) and every call,
// with what the settings were asked, lands in one log.
struct Script {
  // Used up from the front, so after a failing case leftovers would reach the next read; the tests
  // assign a new list where that matters.
  std::vector<int32_t> reads;
  std::vector<int32_t> sends;
  std::vector<std::string> log;
  // A SendBuffer tells its progress of this many bytes, then ends with
  // blockResult (all bytes when it is a success).
  uint32_t blockTaken = 0;
  int32_t blockResult = WIRELINK_SUCCESS;
};
// Null outside a ChipLinkTest, so the fakes may be called only while the fixture lives.
Script* gScript = nullptr;

int32_t Next(std::vector<int32_t>& results) {
  if (results.empty()) return WIRELINK_SUCCESS;
  const int32_t result = results.front();
  results.erase(results.begin());
  return result;
}

// A success fills the buffer with bytes that name their register: a read at 4 gives 0xA4, 0xA5,
// 0xA6. A failure leaves the buffer as it was, and the call is logged either way.
int32_t WIRELINK_CALL FakeReadBuffer(BusHandle handle, int32_t sub, int32_t reg, uint8_t* buffer, uint32_t count,
                                     ProgressCallback, int32_t) {
  gScript->log.push_back("read h" + std::to_string(reinterpret_cast<intptr_t>(handle)) + " s" + std::to_string(sub) +
                         " r" + std::to_string(reg) + " n" + std::to_string(count));
  const int32_t result = Next(gScript->reads);
  if (result == WIRELINK_SUCCESS) {
    for (uint32_t i = 0; i < count; ++i) buffer[i] = static_cast<uint8_t>(0xA0 + reg + i);
  }
  return result;
}

int32_t WIRELINK_CALL FakeSendByte(BusHandle handle, int32_t sub, int32_t reg, uint32_t value) {
  gScript->log.push_back("send h" + std::to_string(reinterpret_cast<intptr_t>(handle)) + " s" + std::to_string(sub) +
                         " r" + std::to_string(reg) + " v" + std::to_string(value));
  return Next(gScript->sends);
}

// The library's write: one byte is how the register-by-register writes
// send, more is a block; a refused block says how many bytes it stored.
int32_t WIRELINK_CALL FakeWrite(BusHandle handle, int32_t sub, int32_t reg, const uint8_t* data, uint32_t count,
                                ProgressCallback, int32_t, WirelinkFailure* failure) {
  // Logged as "send" and answered from the sends list, so tests can refuse a single register of a
  // longer write.
  if (count == 1) return FakeSendByte(handle, sub, reg, data[0]);
  gScript->log.push_back("block h" + std::to_string(reinterpret_cast<intptr_t>(handle)) + " s" + std::to_string(sub) +
                         " r" + std::to_string(reg) + " n" + std::to_string(count) + " v" + std::to_string(data[0]));
  // Written through without a null check, so a block write has to pass a failure record. On
  // success blockTaken is ignored and the whole count is reported.
  failure->written = gScript->blockResult == WIRELINK_SUCCESS ? count : gScript->blockTaken;
  return gScript->blockResult;
}

int32_t WIRELINK_CALL FakeRead(BusHandle handle, int32_t sub, int32_t reg, uint8_t* buffer, uint32_t count,
                               ProgressCallback callback, int32_t user, WirelinkFailure*) {
  return FakeReadBuffer(handle, sub, reg, buffer, count, callback, user);
}

// The front end's settings; each question is logged. retries may change
// after a given number of pauses, as a user moving the slider would.
class FakeSettings : public LinkSettings {
 public:
  explicit FakeSettings(Script& script) : script_(script) {}
  BusHandle Handle() override {
    script_.log.push_back("handle?");
    // Never followed as a pointer; it only has to show up as h7 in the log, proving that the
    // handle asked for is the one used.
    return reinterpret_cast<BusHandle>(intptr_t{7});
  }
  int32_t SubAddress() override {
    script_.log.push_back("sub?");
    return sub;
  }
  // Not logged, unlike the handle and the sub-address, so the expected logs leave open how often
  // it is asked.
  int RetryCount() override { return pauses >= retriesChangeAfter ? laterRetries : retries; }
  int ReadDelayMs() override { return delayMs; }
  void Pause(int ms) override {
    // Counts and logs without sleeping, so the tests take no real time.
    ++pauses;
    script_.log.push_back("pause " + std::to_string(ms));
  }

  int32_t sub = 3;
  int retries = 0;
  // Higher than the number of pauses any test here makes, so the count changes only where a test
  // lowers this.
  int retriesChangeAfter = 1000;
  int laterRetries = 0;
  int delayMs = 20;
  int pauses = 0;

 private:
  Script& script_;
};

class ChipLinkTest : public ::testing::Test {
 protected:
  // The body runs after link has been built from entry, so the tests rely on link seeing functions
  // that are filled in later.
  ChipLinkTest() {
    gScript = &script;
    entry.Read = FakeRead;
    entry.Write = FakeWrite;
  }
  ~ChipLinkTest() override { gScript = nullptr; }

  // The order of these members matters: settings keeps a reference to script, and link is built
  // from entry and settings.
  Script script;
  EntryPoints entry;
  FakeSettings settings{script};
  ChipLink link{entry, settings};
};

// Two failures and then the emptied list's success make three attempts. Both questions come again
// before each one, so a sub-address or connection changed during a pause counts for the next
// attempt.
TEST_F(ChipLinkTest, ReadAsksSubAddressThenConnectionBeforeEachAttemptAndPausesAfterEachFailure) {
  settings.retries = 2;
  script.reads = {WIRELINK_NO_ACK, WIRELINK_NO_ACK};
  uint8_t buffer[3] = {};
  EXPECT_EQ(link.ReadWithRetries(4, buffer, 3), WIRELINK_SUCCESS);
  const std::vector<std::string> expected = {"sub?", "handle?", "read h7 s3 r4 n3", "pause 20",  //
                                             "sub?", "handle?", "read h7 s3 r4 n3", "pause 20",  //
                                             "sub?", "handle?", "read h7 s3 r4 n3"};
  EXPECT_EQ(script.log, expected);
  EXPECT_EQ(buffer[0], 0xA4);
  EXPECT_EQ(link.LastAttempts(), 3);

  script.log.clear();
  EXPECT_EQ(link.ReadWithRetries(4, buffer, 3), WIRELINK_SUCCESS);
  EXPECT_EQ(link.LastAttempts(), 1);  // counted afresh for each read
}

// The last result differs from the ones before it, which shows that the final attempt's code is
// returned and not the first failure's.
TEST_F(ChipLinkTest, ReadMakesRetryCountPlusOneAttemptsAndReturnsTheLastResult) {
  const struct {
    int retries;
    int attempts;
  } cases[] = {{-1, 1}, {0, 1}, {1, 2}, {15, 16}};
  // A negative count still makes one attempt, the same as 0.
  for (const auto& c : cases) {
    script.log.clear();
    settings.retries = c.retries;
    // With 15 retries this is 15 times no acknowledge, then the bad argument as the 16th result.
    script.reads = std::vector<int32_t>(static_cast<size_t>(c.attempts) - 1, WIRELINK_NO_ACK);
    script.reads.push_back(WIRELINK_BAD_ARGUMENT);
    script.reads.push_back(WIRELINK_SUCCESS);  // one attempt too many would succeed
    uint8_t buffer[1] = {};
    EXPECT_EQ(link.ReadWithRetries(0, buffer, 1), WIRELINK_BAD_ARGUMENT) << c.retries;
    EXPECT_EQ(link.LastAttempts(), c.attempts) << c.retries;
    int reads = 0;
    int pauses = 0;
    for (const std::string& line : script.log) {
      reads += line.rfind("read", 0) == 0;
      pauses += line.rfind("pause", 0) == 0;
    }
    EXPECT_EQ(reads, c.attempts) << c.retries;
    EXPECT_EQ(pauses, c.attempts) << c.retries;  // the last failure pauses too
    script.reads.clear();
  }
}

// After the first pause the count is still 5, so a second attempt follows. After the second pause
// it is 1, which allows two attempts in all, and the read ends. A count taken once at the start
// would have led to six attempts.
TEST_F(ChipLinkTest, ReadTakesTheRetryCountAsItIsAfterEachFailure) {
  settings.retries = 5;
  settings.retriesChangeAfter = 2;
  settings.laterRetries = 1;
  script.reads = std::vector<int32_t>(10, WIRELINK_NO_ACK);
  uint8_t buffer[1] = {};
  EXPECT_EQ(link.ReadWithRetries(0, buffer, 1), WIRELINK_NO_ACK);
  EXPECT_EQ(settings.pauses, 2);
}

// The range runs from register 3 to 6. With two successes and then a refusal, registers 3, 4 and 5
// are sent, 5 is named as the failed one and 6 is never tried. A refused send is not repeated.
TEST_F(ChipLinkTest, WriteSendsOneRegisterPerCallAndStopsAtTheFirstRefusal) {
  udevice::RegisterImage image{};
  // Each value tells its register, so a byte sent to the wrong place shows in the log: register 3
  // carries 0x13, logged as v19.
  for (int reg = 0; reg < udevice::RegisterCount; ++reg) image[reg] = static_cast<uint8_t>(0x10 + reg);
  const struct {
    std::vector<int32_t> sends;
    WriteOutcome::Stage stage;
    int32_t result;
    int failedRegister;
    int sent;
  } cases[] = {
      {{}, WriteOutcome::Stage::kDone, WIRELINK_SUCCESS, -1, 4},
      {{WIRELINK_NO_ACK}, WriteOutcome::Stage::kSendRefused, WIRELINK_NO_ACK, 3, 1},
      {{WIRELINK_SUCCESS, WIRELINK_SUCCESS, WIRELINK_BAD_ARGUMENT},
       WriteOutcome::Stage::kSendRefused,
       WIRELINK_BAD_ARGUMENT,
       5,
       3},
      {{WIRELINK_SUCCESS, WIRELINK_SUCCESS, WIRELINK_SUCCESS, WIRELINK_NO_ACK},
       WriteOutcome::Stage::kSendRefused,
       WIRELINK_NO_ACK,
       6,
       4},
  };
  for (const auto& c : cases) {
    script.log.clear();
    script.sends = c.sends;
    const WriteOutcome outcome = link.SendRegisters(image, udevice::RegWeekDay, udevice::RegYear);
    EXPECT_EQ(outcome.stage, c.stage);
    EXPECT_EQ(outcome.result, c.result);
    EXPECT_EQ(outcome.failedRegister, c.failedRegister);
    // The handle is asked for once for the whole write, the sub-address again before every
    // register.
    std::vector<std::string> expected = {"handle?"};
    for (int i = 0; i < c.sent; ++i) {
      const int reg = udevice::RegWeekDay + i;
      expected.push_back("sub?");
      expected.push_back("send h7 s3 r" + std::to_string(reg) + " v" + std::to_string(0x10 + reg));
    }
    EXPECT_EQ(script.log, expected) << c.failedRegister;
  }
}

// Three writes on one image: a full success, a refused send and a failed read-back. Each stage has
// to be told apart, because after a failed read-back the registers have already been written.
TEST_F(ChipLinkTest, WriteReadsTheSameRegistersBackOnlyAfterAllWereSent) {
  udevice::RegisterImage image{};
  WriteOutcome outcome = link.WriteRegisters(image, udevice::RegSeconds, udevice::RegHours);
  EXPECT_EQ(outcome.stage, WriteOutcome::Stage::kDone);
  EXPECT_EQ(script.log.back(), "read h7 s3 r0 n3");
  EXPECT_EQ(image[0], 0xA0);  // what the chip gave back
  EXPECT_EQ(image[2], 0xA2);
  EXPECT_EQ(image[3], 0x00);  // outside the range

  script.log.clear();
  // The second send is refused, so register 2 is not sent and the read-back is skipped.
  script.sends = {WIRELINK_SUCCESS, WIRELINK_NO_ACK};
  outcome = link.WriteRegisters(image, udevice::RegSeconds, udevice::RegHours);
  EXPECT_EQ(outcome.stage, WriteOutcome::Stage::kSendRefused);
  EXPECT_EQ(outcome.failedRegister, 1);
  // 161 is 0xA1, the byte the first write's read-back put into the image.
  EXPECT_EQ(script.log.back(), "send h7 s3 r1 v161");  // nothing read

  script.log.clear();
  // One retry makes two read attempts and both fail. The sends list was used up by the second
  // write, so all three sends succeed this time.
  settings.retries = 1;
  script.reads = {WIRELINK_NO_ACK, WIRELINK_NO_ACK};
  outcome = link.WriteRegisters(image, udevice::RegSeconds, udevice::RegHours);
  EXPECT_EQ(outcome.stage, WriteOutcome::Stage::kReadBackFailed);
  EXPECT_EQ(outcome.result, WIRELINK_NO_ACK);
  // No single register is to blame when the read-back fails, so none is named.
  EXPECT_EQ(outcome.failedRegister, -1);
  // Both pauses belong to this read-back; the writes before it had no failed read.
  EXPECT_EQ(settings.pauses, 2);
}

// The failed register is the start plus the bytes the library says it stored: 8 + 4 gives 12, and
// 8 + 0 gives 8 when nothing was taken. The result code is passed on unchanged, whatever the
// cause.
TEST_F(ChipLinkTest, BlockWriteIsOneLibraryWriteAndSaysWhereARefusalStruck) {
  const uint8_t data[5] = {0x41, 0x42, 0x43, 0x44, 0x45};
  const struct {
    uint32_t taken;
    int32_t result;
    WriteOutcome::Stage stage;
    int failedRegister;
  } cases[] = {
      {0, WIRELINK_SUCCESS, WriteOutcome::Stage::kDone, -1},
      {0, WIRELINK_NO_ACK, WriteOutcome::Stage::kSendRefused, 8},   // the address or the first byte
      {4, WIRELINK_NO_ACK, WriteOutcome::Stage::kSendRefused, 12},  // the second group's first byte
      {2, WIRELINK_PORT_NOT_OPEN, WriteOutcome::Stage::kSendRefused, 10},
  };
  for (const auto& c : cases) {
    script.log.clear();
    script.blockTaken = c.taken;
    script.blockResult = c.result;
    const WriteOutcome outcome = link.SendBlock(8, data, 5);
    EXPECT_EQ(outcome.stage, c.stage) << c.taken;
    EXPECT_EQ(outcome.result, c.result) << c.taken;
    EXPECT_EQ(outcome.failedRegister, c.failedRegister) << c.taken;
    // One block call even after a refusal, so nothing is retried or sent byte by byte. Here the
    // handle is asked for before the sub-address, the other way round from a read; v65 is the
    // first byte, 0x41.
    const std::vector<std::string> expected = {"handle?", "sub?", "block h7 s3 r8 n5 v65"};
    EXPECT_EQ(script.log, expected) << c.taken;
  }
}

}  // namespace
}  // namespace chipops
