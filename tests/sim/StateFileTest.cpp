// The chip's battery: the state file across bench instances.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "TempDir.h"
#include "TestMaster.h"
#include "sim/Bench.h"
#include "sim/StateFile.h"

namespace {

using simtest::ConfigWith;
using simtest::ReadText;
using simtest::TempDir;
using simtest::TestMaster;
using simtest::WriteText;
using Bytes = std::vector<uint8_t>;

// Checks that what a battery would keep in the chip (clock, RAM, control and counter) passes from
// one bench to the next through a text file. A typical test lets a first bench write through a
// TestMaster and go out of scope, then builds a second one on the same path with a later
// ManualClock and compares registers. Changes made on the bus are saved at the STOP, and the rest
// when the bench is flushed or destroyed, so the inner scopes that end the first bench matter.
// Other tests feed in damaged text, paths that cannot hold a file, and saves that fail, and look
// at what stays in the folder.
constexpr int64_t kHourNs = 3600LL * 1000000000LL;

// The callback keeps the bare pointer, so the vector must outlive each bench made from this
// config. Without one, no callback is set.
sim::BenchConfig StateConfig(const std::string& path, std::vector<std::string>* messages = nullptr) {
  sim::BenchConfig config = ConfigWith();
  config.statePath = path;
  if (messages != nullptr) {
    config.debug = [messages](const std::string& message) { messages->push_back(message); };
  }
  return config;
}

// One byte for each of the 56 RAM registers. As 37 is odd, i * 37 + 5 modulo 256 does not repeat
// in this range (5, 42, 79, ...), so a byte that is lost, moved or swapped shows up.
Bytes RamPattern() {
  Bytes ram;
  for (int i = 0; i < 56; ++i) {
    ram.push_back(static_cast<uint8_t>(i * 37 + 5));
  }
  return ram;
}

TEST(StateFile, KeepsTheBatteryAcrossBenches) {
  TempDir dir;
  const std::string path = dir.File("chip.state");
  {
    auto clock = std::make_shared<sim::ManualClock>(simtest::kJune15Noon2024Ns);
    sim::Bench bench(StateConfig(path), clock);
    ASSERT_EQ(bench.SetupError(), "");
    TestMaster master(bench);
    const Bytes ram = RamPattern();
    // RAM starts at register 8, so i = 52 writes registers 60 to 63. The 14 short writes each end
    // in a STOP, and later saves must keep what earlier ones stored.
    for (size_t i = 0; i < ram.size(); i += 4) {
      ASSERT_TRUE(master.Write(0xD0, static_cast<uint8_t>(8 + i), Bytes(ram.begin() + i, ram.begin() + i + 4)));
    }
    // Flag set, 11:30:25 PM in 12-hour mode, Tuesday (2) on Saturday 15 June.
    ASSERT_TRUE(master.Write(0xD0, 0, {0xA5, 0x30, 0x71, 0x02, 0x15, 0x06, 0x24, 0x93}));
    // Saved at the STOP, before any flush.
    const std::string saved = ReadText(path);
    EXPECT_NE(saved.find("control 93\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("hours-12 1\n"), std::string::npos) << saved;
  }
  // The next run, an hour later on the host, whose zone has moved on by an
  // hour meanwhile (the chip does not follow); its monotonic clock starts anew.
  auto clock = std::make_shared<sim::ManualClock>(simtest::kJune15Noon2024Ns + kHourNs, kHourNs);
  sim::Bench bench(StateConfig(path), clock);
  ASSERT_EQ(bench.SetupError(), "");
  TestMaster master(bench);
  EXPECT_EQ(master.Read(0xD0, 8, 56), RamPattern());
  // 0x71 is 12-hour mode (0x40), PM (0x20) and 11. An hour later 11:30:25 PM has become 12:30:25
  // AM, 0x52, so the day of week goes from 2 to 3 and the date from 15 to 16. The day of week is
  // counted on from what was written, not worked out from the date, and the 0x80 flag in the
  // seconds stays.
  EXPECT_EQ(master.Read(0xD0, 0, 8), (Bytes{0xA5, 0x30, 0x52, 0x03, 0x16, 0x06, 0x24, 0x93}));
}

TEST(StateFile, MissingFileMeansAFreshChipAndIsWrittenAtFlush) {
  TempDir dir;
  const std::string path = dir.File("chip.state");
  auto clock = std::make_shared<sim::ManualClock>(simtest::kJune15Noon2024Ns, 2 * kHourNs);
  sim::Bench bench(StateConfig(path), clock);
  EXPECT_EQ(bench.SetupError(), "");
  // Noon UTC in a zone two hours ahead: the fresh chip starts at 14.
  EXPECT_EQ(bench.PeekChipRegister(2), 0x14) << "the host's local time";
  EXPECT_EQ(bench.PeekChipRegister(8), 0x00);
  // Setting up the bench does not create the file; only a change or a flush does.
  EXPECT_EQ(dir.Names(), std::vector<std::string>{});
  TestMaster master(bench);
  master.Read(0xD0, 0, 7);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{}) << "a read changes nothing";
  bench.Flush();
  sim::StoredState stored;
  ASSERT_TRUE(sim::ParseState(ReadText(path), stored)) << ReadText(path);
  // The chip shows 14:00 while UTC is 12:00, so the offset is the zone's two hours. Kept against
  // UTC, it does not move when the host's zone does.
  EXPECT_EQ(stored.clockOffsetNs, 2 * kHourNs) << "kept against UTC";
}

TEST(StateFile, UnparsableFileIsMovedAsideAndTheChipStartsFresh) {
  const std::string valid = sim::FormatState(sim::StoredState{});
  // Nearly every row spoils a valid text in one place, cutting it at key names, so the rows rely
  // on the order in which FormatState writes its keys. The numbers lie just past their types:
  // 9223372036854775808 is 2^63, one more than an int64_t holds, and 4294967296 is 2^32, one more
  // than a uint32_t holds.
  const std::string cases[] = {
      "",
      "garbage\n",
      "horalux-sim-state 2\n" + valid.substr(valid.find('\n') + 1),
      valid.substr(0, valid.size() - 1),    // no final newline
      valid.substr(0, valid.rfind("ram")),  // a key missing
      valid + "control 00\n",               // a key twice
      valid + "colour blue\n",              // an unknown key
      valid.substr(0, valid.find("control")) + "control 0g\n" + valid.substr(valid.find("ram")),
      valid.substr(0, valid.find("weekday")) + "weekday-shift 7\n" + valid.substr(valid.find("control")),
      valid.substr(0, valid.find("hours-12")) + "hours-12 yes\n" + valid.substr(valid.find("seconds")),
      valid.substr(0, valid.find("clock")) + "clock-offset-ns 12a\n" + valid.substr(valid.find("hours")),
      valid.substr(0, valid.size() - 3) + "\n",  // RAM one digit short
      valid.substr(0, valid.find("clock")) + "clock-offset-ns 9223372036854775808\n" +
          valid.substr(valid.find("hours")),
      valid.substr(0, valid.find("clock")) + "clock-offset-ns -\n" + valid.substr(valid.find("hours")),
      valid.substr(0, valid.find("counter")) + "counter 4294967296\n",
      valid.substr(0, valid.find("counter")) + "counter -1\n",
      valid.substr(0, valid.find("counter")) + "counter 0x10\n",
      valid + "clock-registers 000000033102\n",  // six registers of seven
      valid + "clock-registers 00000003310224\nclock-registers 00000003310224\n",
      valid + "eeprom@0x50 " + std::string(510, 'f') + "\n",  // a byte short
      valid + "eeprom@0x78 " + std::string(512, '0') + "\n",  // a reserved address
      valid + "eeprom@0x5 " + std::string(512, '0') + "\n",   // one digit
      valid + "eeprom@50 " + std::string(512, '0') + "\n",    // no 0x
      valid + "eeprom@0x5a " + std::string(512, '0') + "\neeprom@0x5A " + std::string(512, '1') + "\n",  // twice
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    TempDir dir;
    const std::string path = dir.File("chip.state");
    WriteText(path, text);
    std::vector<std::string> messages;
    auto clock = std::make_shared<sim::ManualClock>(simtest::kJune15Noon2024Ns);
    {
      sim::Bench bench(StateConfig(path, &messages), clock);
      EXPECT_EQ(bench.SetupError(), "");
      EXPECT_EQ(bench.PeekChipRegister(2), 0x12) << "the host's time";
      // The rejected text is kept byte for byte under the new name, so nothing the user had is
      // lost.
      EXPECT_EQ(ReadText(path + ".corrupt"), text);
      // Must stop the test on failure, since the next line reads messages[0].
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_NE(messages[0].find(path + ".corrupt"), std::string::npos) << messages[0];
    }
    sim::StoredState stored;
    // Read once the bench is gone, when its own state has been saved in the place of the text
    // moved aside.
    EXPECT_TRUE(sim::ParseState(ReadText(path), stored)) << "a fresh state replaces it";
  }
}

TEST(StateFile, SavesLeaveNoTemporaryFileBehind) {
  TempDir dir;
  const std::string path = dir.File("chip.state");
  auto clock = std::make_shared<sim::ManualClock>(simtest::kJune15Noon2024Ns);
  {
    sim::Bench bench(StateConfig(path), clock);
    TestMaster master(bench);
    for (uint8_t i = 0; i < 5; ++i) {
      // A different value each time, so each write is a real change and leads to a save.
      ASSERT_TRUE(master.Write(0xD0, 8, {static_cast<uint8_t>(i + 1)}));
      // Looked at after each save, not just at the end, so that a leftover which a later save
      // reuses or removes is noticed too.
      EXPECT_EQ(dir.Names(), std::vector<std::string>{"chip.state"});
    }
    bench.Flush();
  }
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"chip.state"});
}

// A caller that ignores SIGXFSZ under a file size limit: the save and the
// trace fail with EFBIG and say so, the chip keeps what the file keeps, and
// no temporary file is left.
TEST(StateFile, AFileSizeLimitFailsTheSaveAndTheTraceAndLeavesNoTemporaryFile) {
  TempDir dir;
  const std::string path = dir.File("chip.state");
  const pid_t child = ::fork();
  // The size limit and the ignored signal apply to a whole process, so a child takes them on. It
  // leaves through _exit, which runs no destructors: its copy of dir must not touch the folder
  // that the parent still checks.
  if (child == 0) {
    std::vector<std::string> messages;
    sim::BenchConfig config = StateConfig(path, &messages);
    config.tracePath = dir.File("bus.vcd");
    sim::Bench bench(config, std::make_shared<sim::ManualClock>(simtest::kJune15Noon2024Ns));
    TestMaster master(bench);
    // Saved before the limit is set; 0x5A is what the file, and so the chip, must still hold at
    // the end.
    if (!bench.SetupError().empty() || !master.Write(0xD0, 8, {0x5A})) ::_exit(10);
    // Has to come before the limit: by default SIGXFSZ kills the process, and only when it is
    // ignored does the write return EFBIG.
    std::signal(SIGXFSZ, SIG_IGN);
    // The soft limit of 0 is the one in force, so no file can grow by a single byte.
    const rlimit none{0, RLIM_INFINITY};
    if (::setrlimit(RLIMIT_FSIZE, &none) != 0) ::_exit(11);
    master.Write(0xD0, 8, {0xA5});
    // The failed save takes the chip back to the file's value. Were it to keep 0xA5, chip and file
    // would tell different stories.
    if (bench.PeekChipRegister(8) != 0x5A) ::_exit(1);
    // Makes the bench write out its trace as well, which meets the same limit.
    bench.Flush();
    bool saveSaid = false;
    bool traceSaid = false;
    for (const std::string& message : messages) {
      saveSaid = saveSaid || message.find(std::strerror(EFBIG)) != std::string::npos;
      traceSaid = traceSaid || message.find("cannot write trace file") != std::string::npos;
    }
    ::_exit(!saveSaid ? 2 : !traceSaid ? 3 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the chip kept the unsaved byte; 2, 3: the save, the trace said nothing";
  // The first RAM byte is register 8 and the next was never written, so the line begins 5a00.
  EXPECT_NE(ReadText(path).find("\nram 5a00"), std::string::npos) << ReadText(path);
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"bus.vcd", "chip.state"}));
}

TEST(StateFile, FilesThatCannotBeSetUpAreReportedAndLeftAlone) {
  TempDir dir;
  auto clock = std::make_shared<sim::ManualClock>(simtest::kJune15Noon2024Ns);
  {
    // An empty name gives the path of the folder itself.
    sim::BenchConfig config = StateConfig(dir.File(""));  // a folder, not a file
    sim::Bench bench(config, clock);
    EXPECT_NE(bench.SetupError(), "");
    // A failed set-up is reported through SetupError, and the chip is there all the same.
    EXPECT_TRUE(bench.HasChip());
  }
  EXPECT_EQ(dir.Names(), std::vector<std::string>{});
  {
    sim::BenchConfig config = ConfigWith();
    config.tracePath = dir.File("no/such/folder/t.vcd");
    sim::Bench bench(config, clock);
    EXPECT_NE(bench.SetupError().find("t.vcd"), std::string::npos) << bench.SetupError();
  }
}

TEST(StateFile, ReadsLinesEndingInCrLf) {
  // The fields are set away from their defaults, with a negative offset among them, so a line that
  // is skipped because of its carriage return changes the result.
  sim::StoredState state;
  state.clockOffsetNs = -kHourNs;
  state.hours12 = true;
  state.weekdayShift = 3;
  state.control = 0x93;
  state.ram[55] = 0x5A;
  std::string text;
  for (const char c : sim::FormatState(state)) {
    text += c == '\n' ? std::string("\r\n") : std::string(1, c);
  }
  sim::StoredState parsed;
  ASSERT_TRUE(sim::ParseState(text, parsed)) << text;
  // Compared as text: whatever the format keeps must come back the same.
  EXPECT_EQ(sim::FormatState(parsed), sim::FormatState(state));
}

TEST(StateFile, SecondCorruptFileKeepsTheFirstCopy) {
  TempDir dir;
  const std::string path = dir.File("chip.state");
  auto clock = std::make_shared<sim::ManualClock>(simtest::kJune15Noon2024Ns);
  // Each pass overwrites the good file that the bench before it left. The copy goes to the first
  // free name, .corrupt, then .corrupt.1, then .corrupt.2, and no earlier copy is replaced.
  for (const char* text : {"first\n", "second\n", "third\n"}) {
    WriteText(path, text);
    sim::Bench bench(StateConfig(path), clock);
    EXPECT_EQ(bench.SetupError(), "");
  }
  EXPECT_EQ(ReadText(path + ".corrupt"), "first\n");
  EXPECT_EQ(ReadText(path + ".corrupt.1"), "second\n");
  EXPECT_EQ(ReadText(path + ".corrupt.2"), "third\n");
}

// The clock far from the host's in either direction, and a year byte the
// calendar does not know: everything the battery keeps comes back, the
// registers as they were written.
TEST(StateFile, KeepsTheBatteryWhateverTheChipsYear) {
  // The last two bytes are not decimal digits at all, yet they must come back unchanged like the
  // others.
  for (const uint8_t year : {0x00, 0x58, 0x60, 0x99, 0xA5, 0xFF}) {
    SCOPED_TRACE(testing::Message() << "year byte 0x" << std::hex << int{year});
    TempDir dir;
    const std::string path = dir.File("chip.state");
    {
      auto clock = std::make_shared<sim::ManualClock>(simtest::kJune15Noon2024Ns);
      sim::Bench bench(StateConfig(path), clock);
      TestMaster master(bench);
      ASSERT_TRUE(master.Write(0xD0, 8, RamPattern()));
      // 10:20:30 PM in 12-hour mode, day of week 5, 14 March.
      ASSERT_TRUE(master.Write(0xD0, 0, {0x30, 0x20, 0x70, 0x05, 0x14, 0x03, year, 0x93}));
    }
    // A second name here would be a temporary file or a state that was refused and moved aside.
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"chip.state"}) << ReadText(path);
    auto clock = std::make_shared<sim::ManualClock>(simtest::kJune15Noon2024Ns + kHourNs);
    sim::Bench bench(StateConfig(path), clock);
    ASSERT_EQ(bench.SetupError(), "");
    TestMaster master(bench);
    EXPECT_EQ(master.Read(0xD0, 8, 56), RamPattern());
    // 0x70 is 10 PM and an hour later 0x71 is 11 PM, still the same day, so day of week, date,
    // month and year must all stand as written.
    EXPECT_EQ(master.Read(0xD0, 0, 8), (Bytes{0x30, 0x20, 0x71, 0x05, 0x14, 0x03, year, 0x93}));
  }
}

// Registers off the calendar are kept as written, by the next run and by
// another bench that shares the file, and tick on by the time between.
TEST(StateFile, KeepsADateOffTheCalendarUntilItsFieldsCarry) {
  struct Case {
    const char* name;
    Bytes written;  // registers 0..6
    int64_t secondsLater;
    Bytes read;
  };
  // In the 400-day row the first midnight turns 31 February into 1 March 2023. The other 399 days
  // are 366 to 1 March 2024, over a leap day, and 33 more to 3 April. 400 is 57 weeks and a day,
  // so day of week 3 becomes 4. In the last row 0x92 is bit 7 and 12 hours; the bit stays through
  // the carry.
  const Case cases[] = {
      {"31 Feb an hour later", {0x10, 0x20, 0x08, 3, 0x31, 0x02, 0x24}, 3600, {0x10, 0x20, 0x09, 3, 0x31, 0x02, 0x24}},
      {"31 Feb carried at midnight",
       {0x30, 0x59, 0x23, 3, 0x31, 0x02, 0x23},
       60,
       {0x30, 0x00, 0x00, 4, 0x01, 0x03, 0x23}},
      {"31 Feb 400 days later",
       {0x00, 0x00, 0x00, 3, 0x31, 0x02, 0x23},
       400 * 86400LL,
       {0x00, 0x00, 0x00, 4, 0x03, 0x04, 0x24}},
      {"minute 75", {0x00, 0x75, 0x10, 1, 0x05, 0x05, 0x24}, 30, {0x30, 0x75, 0x10, 1, 0x05, 0x05, 0x24}},
      {"hours bit 7 a day later",
       {0x00, 0x00, 0x92, 6, 0x15, 0x06, 0x24},
       86400,
       {0x00, 0x00, 0x92, 7, 0x16, 0x06, 0x24}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir.File("chip.state");
    auto clock = std::make_shared<sim::ManualClock>(simtest::kJune15Noon2024Ns);
    {
      sim::Bench writer(StateConfig(path), clock);
      // Set up before the write, so it can learn the new date only from the file, not from its own
      // start.
      sim::Bench sharer(StateConfig(path), clock);  // another process on the same file
      TestMaster master(writer);
      ASSERT_TRUE(master.Write(0xD0, 0, c.written));
      TestMaster other(sharer);
      EXPECT_EQ(other.Read(0xD0, 0, 7), c.written);
    }
    // Such dates are kept as the registers' own bytes, on a line of their own, since an offset
    // from UTC can only name dates that exist.
    EXPECT_EQ(ReadText(path).find("clock-registers ") != std::string::npos, true) << ReadText(path);
    // A new clock that simply stands later, as after a restart; only the host's wall time tells
    // how long the chip ran on.
    auto later = std::make_shared<sim::ManualClock>(simtest::kJune15Noon2024Ns + c.secondsLater * 1000000000LL);
    sim::Bench bench(StateConfig(path), later);
    ASSERT_EQ(bench.SetupError(), "");
    TestMaster master(bench);
    EXPECT_EQ(master.Read(0xD0, 0, 7), c.read);
  }
}

// The counter goes on from where the last run left it, without counting the
// time between runs; a file from before the counter was kept starts it at 0.
TEST(StateFile, KeepsTheCounter) {
  TempDir dir;
  const std::string path = dir.File("chip.state");
  {
    auto clock = std::make_shared<sim::ManualClock>(simtest::kJune15Noon2024Ns);
    sim::Bench bench(StateConfig(path), clock);
    // One count takes 6 ns. Nothing is written on the bus here, so the count reaches the file when
    // the bench is destroyed.
    clock->AdvanceSeconds(1);  // 166666666 counts
  }
  auto clock = std::make_shared<sim::ManualClock>(simtest::kJune15Noon2024Ns + kHourNs);
  {
    sim::Bench bench(StateConfig(path), clock);
    TestMaster master(bench);
    // Registers 66 to 69 hold the counter with its highest byte first: 0x09EF21AA is 166666666.
    // The hour between the runs would have added far more.
    EXPECT_EQ(master.Read(0xD0, 66, 4), (Bytes{0x09, 0xEF, 0x21, 0xAA}));
    clock->AdvanceNs(600);
    // 600 ns are 100 counts, 0x64, and 0x21AA + 0x64 is 0x220E.
    EXPECT_EQ(master.Read(0xD0, 66, 4), (Bytes{0x09, 0xEF, 0x22, 0x0E}));
  }
  sim::StoredState stored;
  ASSERT_TRUE(sim::ParseState(ReadText(path), stored));
  EXPECT_EQ(stored.counter, 166666766u);

  const std::string text = ReadText(path);
  const size_t counterLine = text.find("counter ");
  // Cuts out the whole counter line, newline included, to give a file without that key. It must
  // load as valid and not be moved aside.
  WriteText(path, text.substr(0, counterLine) + text.substr(text.find('\n', counterLine) + 1));
  sim::Bench bench(StateConfig(path), clock);
  ASSERT_EQ(bench.SetupError(), "");
  EXPECT_EQ(bench.PeekChipRegister(69), 0);
  EXPECT_EQ(bench.PeekChipRegister(2), 0x13) << "the clock from the offset, an hour on";
}

// Only a regular file is a state file: anything else at the path fails the
// set-up with the reason, and is neither read, replaced nor moved aside.
TEST(StateFile, PathsThatAreNotRegularFilesAreRefusedAndLeftAlone) {
  struct Case {
    const char* name;
    const char* reason;
  };
  const Case cases[] = {
      {"link-to-file", "a symbolic link"},
      {"link-to-nothing", "a symbolic link"},
      {"link-to-device", "a symbolic link"},
      {"fifo", "a FIFO"},
      {"device", "a device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (std::string(c.name) == "device" && ::geteuid() != 0) {
      continue;  // making a device node needs root
    }
    TempDir dir;
    const std::string path = dir.File(c.name);
    const std::string valid = sim::FormatState(sim::StoredState{});
    // Made for each case, not just for the link that points to it, so the list of names at the end
    // is the same pair throughout.
    WriteText(dir.File("target"), valid);
    const std::string name = c.name;
    int madeNode = 0;
    if (name == "link-to-file") madeNode = ::symlink("target", path.c_str());
    if (name == "link-to-nothing") madeNode = ::symlink("nothing", path.c_str());
    if (name == "link-to-device") madeNode = ::symlink("/dev/null", path.c_str());
    if (name == "fifo") madeNode = ::mkfifo(path.c_str(), 0600);
    if (name == "device") madeNode = ::mknod(path.c_str(), S_IFCHR | 0600, makedev(1, 3));
    ASSERT_EQ(madeNode, 0);
    // lstat looks at the link itself; stat would follow it and miss a link that had been replaced
    // by a file.
    struct stat before {};
    ASSERT_EQ(::lstat(path.c_str(), &before), 0);

    auto clock = std::make_shared<sim::ManualClock>(simtest::kJune15Noon2024Ns);
    // Opening a FIFO for reading can wait for a writer without end, so the bench is made on
    // another thread and a hang becomes a failure after ten seconds.
    auto made = std::async(std::launch::async, [&] {
      sim::Bench bench(StateConfig(path), clock);
      return bench.SetupError();
    });
    if (made.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      ADD_FAILURE() << "the bench waits on the FIFO";
      ::close(::open(path.c_str(), O_WRONLY | O_NONBLOCK));  // lets it go
    }
    // Waits for the thread, so a bench stuck on the FIFO has to be let go first.
    const std::string error = made.get();
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    struct stat after {};
    ASSERT_EQ(::lstat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode);
    // Saving by renaming a new file over the path would leave another inode here, even if the mode
    // were the same.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(ReadText(dir.File("target")), valid);
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{c.name, "target"}));
  }
}

TEST(StateFile, AFolderThatCannotTakeTheFileFailsTheSetUp) {
  TempDir dir;
  // Three ways to fail: a folder that does not exist, a plain file where a folder is needed, and a
  // folder without write permission.
  std::vector<std::string> paths = {dir.File("missing/chip.state")};
  WriteText(dir.File("plain"), "");
  paths.push_back(dir.File("plain/chip.state"));
  if (::geteuid() != 0) {  // root writes into any folder
    std::filesystem::create_directory(dir.File("read-only"));
    std::filesystem::permissions(dir.File("read-only"),
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    paths.push_back(dir.File("read-only/chip.state"));
  }
  auto clock = std::make_shared<sim::ManualClock>(simtest::kJune15Noon2024Ns);
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    sim::Bench bench(StateConfig(path), clock);
    EXPECT_NE(bench.SetupError().find(path), std::string::npos) << bench.SetupError();
    // As with other failed set-ups, the bench still has its chip.
    EXPECT_TRUE(bench.HasChip());
  }
  std::error_code ignored;
  // Gives back write permission so that the folder can be cleared away. Under root it was never
  // made, hence the ignored error.
  std::filesystem::permissions(dir.File("read-only"), std::filesystem::perms::owner_all, ignored);
}

}  // namespace
