// horalux as a script sees it: command lines run on the simulated bench
// through the real library, each checked for its exit code, stdout and
// stderr. Every case runs in a folder of its own with its own chip battery
// (WIRELINK_SIM_STATE=state), so cases do not see each other's writes.
//
// Step commands are shell lines run in the case's folder with `horalux` on
// the PATH; their stdin is /dev/null unless they pipe into it. Expected
// stdout and stderr are ECMAScript patterns searched in the whole text ("^"
// and "$" anchor at its start and end); "^$" means empty.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

namespace {

// Runs shell command lines against a command-line program and judges each by its exit code and by
// regular expressions searched in what it printed. Cases() builds the table, the instantiation at
// the end turns each entry into one named test, and Run carries an entry out: it makes a temporary
// folder, writes the entry's files there, runs the steps in order through std::system, reads back
// the two captured streams and compares them. What links the steps of one entry is the folder,
// above all the simulated chip's state file, so a step may rely on what an earlier one wrote and
// their order matters. The expected clock readings also depend on time, because the state file is
// written relative to the present moment just before the steps start.
struct Step {
  // Pasted unquoted between parentheses in the script that Run builds, so pipes, redirections and
  // variable settings work as typed, and quoting for the shell has to be done here in the table.
  // The parentheses make a subshell: an `export` lasts for this step alone, while files it makes
  // stay for the next one. A redirection written here takes precedence over the capture around it,
  // which is how `horalux dump >&-` gets a closed stdout.
  std::string command;
  // The status of the last command the step ran, not necessarily that of horalux. In a pipeline it
  // belongs to the last stage, so the file size limit steps, which end in `| cat`, expect 0 here
  // and print horalux's own code with `echo "exit $?"` for the stdout pattern to check.
  int exitCode;
  // Because the pattern is searched for, text before or after a match is accepted unless "^" and
  // "$" rule it out. A dot does not match a line break in this grammar, so patterns that span
  // lines use [\s\S]* and those that must stay on one line use [^\n]* or .*. The final newline is
  // part of the text: "^0xA5\n$" demands it.
  std::string out;
  // Checked on successful steps too: with kNone here, a stray warning fails a step whose exit code
  // and stdout are right. The questions asked before a write are expected here when stdin is not a
  // terminal. In the steps run under `script` both streams arrive through the pseudo-terminal on
  // stdout, so the question is looked for there and this one is kNone.
  std::string err;
};

// One file to be put into the case's folder before its first step. No folders are made for it, so
// a name with a subfolder in it could not be opened for writing; steps that need folders, links or
// FIFOs make them with shell commands.
struct File {
  // Joined to the case's folder, so it must be relative: joining an absolute path would replace
  // the folder altogether. The name "state" has a meaning of its own, since Run points
  // WIRELINK_SIM_STATE at it; a file of that name is the chip the first step finds.
  std::string name;
  // Held with its length, so binary images with zero bytes, such as kPattern or 56 bytes of '\0',
  // are written in full. A marker is recognised only when it is the whole content; with anything
  // added to it, the text would be written out as it stands.
  std::string content;  // or one of the markers below
};

// One row of the table and one test in gtest's eyes. Steps that need a fresh chip belong in a row
// of their own, or name another state file, as the round trip does with WIRELINK_SIM_STATE=fresh.
struct Case {
  // Becomes the last part of the gtest name, so it must be unique in the table, not empty, and
  // made of ASCII letters, digits and underscores; gtest refuses to register other names. It also
  // serves as the value to give --gtest_filter when a single case is to be run.
  std::string name;
  // With no "state" entry the folder starts without a state file, and a closing step `test ! -e
  // state` can then show that the commands before it did not get as far as creating one. Cases
  // that check stored values list one of the known-state markers instead.
  std::vector<File> files;
  // Run one after another in the same folder, and a step that misses its expectation does not stop
  // those after it. When several fail, read the first report first: the later ones may only show a
  // register that the failed step should have written.
  std::vector<Step> steps;
};

// A chip battery, made when the case starts: the clock at Wednesday
// 2024-05-15 12:34:00 PM in 12-hour mode (it ticks on from there), control
// 0xA5 and a known RAM pattern.
const char kKnownState[] = "@known-state";
// The same with bit 7 of the seconds register set.
const char kKnownStateSecondsFlag[] = "@known-state-seconds-flag";

// Registers 8-63: "Horalux ", "RAM test pattern", bytes around the printable
// range, zeros, and 0x5A ('Z') in register 63.
const char kRamHex[] =
    "486f72616c757820"
    "52414d2074657374207061747465726e"
    "00011f207e7f80ff0000000000000000"
    "000000000000000000000000000000"
    "5a";

// Takes two digits at a time and appends one byte, so the 112 digits of kRamHex give the 56 bytes
// of a RAM image. An odd digit at the end is dropped, and empty input gives an empty result.
// Digits may be of either case, but a pair that does not start with a number makes std::stoi
// throw, and for kPattern that would happen while the program is still starting.
std::string FromHex(const std::string& hex) {
  std::string bytes;
  // The test is i + 1 < size rather than i < size - 1, because size is unsigned and 0 - 1 would
  // wrap to a huge number. Base 16 turns "5a" into 90, the byte 'Z'. The cast keeps the low eight
  // bits: 0x80 and 0xff become negative where char is signed, yet they are written to the file as
  // the same bytes.
  for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  // Returned as a std::string because the pattern has zero bytes in it; a C string would end at
  // the first of them, which is the 25th byte of kRamHex.
  return bytes;
}

// Writes the text of a state file whose clock stands at the chosen moment now, by storing the
// distance from the system time instead of a time of day. It therefore has to be called right
// before the steps run. Patterns such as "12:34:0[0-9] PM" leave ten seconds from this call to the
// step that reads the clock. The argument decides the seconds-flag line alone; with it set,
// register 0 is expected to read 0x80 to 0x89 in those ten seconds.
std::string KnownState(bool secondsFlag) {
  // Clearing the whole structure matters: the seconds are not set below and must be 0 for the
  // clock to start at 12:34:00, and timegm would otherwise work from whatever the remaining fields
  // held.
  struct tm target = {};
  // struct tm counts years from 1900, so this stores 124.
  target.tm_year = 2024 - 1900;
  // Months count from 0 in struct tm, so May is stored as 4. The day of the month below counts
  // from 1 and needs no such correction.
  target.tm_mon = 5 - 1;
  target.tm_mday = 15;
  target.tm_hour = 12;
  target.tm_min = 34;
  // timegm reads the fields as UTC whatever TZ says, so the offset comes out the same in any time
  // zone; mktime would shift it by the local one. The result is 1715776440 seconds. The cast comes
  // before the multiplication so that the product, about 1.7e18, is worked out in long long, whose
  // limit is about 9.2e18.
  const long long targetNs = static_cast<long long>(timegm(&target)) * 1000000000LL;
  // The system clock is used because its count starts at the Unix epoch, as timegm's does, so that
  // the two can be subtracted; a steady clock has no such common start. Its own unit depends on
  // the library, hence the explicit cast to nanoseconds.
  const long long nowNs =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  // One setting to a line, the name first. The offset is target minus now, so it is negative on
  // any machine whose clock is past the target: ten seconds after it, the line reads -10000000000.
  // The control byte and the RAM are in hexadecimal without a prefix. With hours-12 set, the dump
  // expects 0x72 in register 2: 0x40 for 12-hour mode, 0x20 for PM and the BCD digits 0x12.
  return "horalux-sim-state 1\n"
         "clock-offset-ns " +
         std::to_string(targetNs - nowNs) +
         "\n"
         "hours-12 1\n"
         "seconds-flag " +
         std::string(secondsFlag ? "1" : "0") +
         "\n"
         "weekday-shift 0\n"
         "control a5\n"
         "ram " +
         std::string(kRamHex) + "\n";
}

// The same 56 bytes that KnownState gives the chip as hexadecimal, here as a file's raw content.
// Both come from kRamHex, so a saved image can be compared with pattern.bin by cmp, and the two
// stay equal if the pattern is changed. The dump, the JSON and the single-register checks spell
// out its bytes and would have to follow such a change by hand.
const std::string kPattern = FromHex(kRamHex);
// Matches only text of length zero: even a lone newline fails it. In the stderr column it states
// that the command must be silent there, and most steps that succeed use it that way.
const char kNone[] = "^$";
const char kAny[] = "";

// The dump of the known state (seconds and the counter move, the counter by
// one count per 6 ns of every run, the temperature drifts slowly; everything
// else is fixed).
const char kKnownDump[] =
    R"(^     0  1  2  3  4  5  6  7  8  9  A  B  C  D  E  F    0123456789ABCDEF
00: 0[0-9] 34 72 03 15 05 24 A5 48 6F 72 61 6C 75 78 20    \.4r\.\.\.\$\.Horalux[ ]
10: 52 41 4D 20 74 65 73 74 20 70 61 74 74 65 72 6E    RAM test pattern
20: 00 01 1F 20 7E 7F 80 FF 00 00 00 00 00 00 00 00    \.\.\. ~\.{11}
30: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 5A    \.{15}Z
Time \(hh:mm:ss\):    12:34:0[0-9] PM
12-Hours format:    on
Date \(dd/MM/yyyy\):  15/05/2024
Day of week:        3 \(Wednesday\)
Control:            10100101 \(0xA5\)
Temperature:        2[45]\.[0-9]{2}
Accumulative:       [0-9]+ \(S [0-9]+, mS [0-9]+, uS [0-9]+\)
$)";

// The registers appear in decimal here: 52, 114, 3, 21, 5, 36 and 165 are 0x34, 0x72, 0x03, 0x15,
// 0x05, 0x24 and 0xA5 of the dump above. The list ends with 90 for register 63 and six numbers for
// registers 64 to 69, of which the first is fixed at 9. The rest of the RAM is skipped with ".*",
// which works because the object is printed on one line. The line break before the closing "$" is
// inside the raw string and stands for the output's final newline.
const char kKnownJson[] =
    R"(^\{"port":"378","sub":0,"address":"0xD0","registers":\[[0-9]+,52,114,3,21,5,36,165,72,111,114,97,108,117,120,32,)"
    R"(82,65,77,.*,0,0,90,9,[0-9]+(,[0-9]+){4}\],"time":"12:34:0[0-9]","hours12":true,"pm":true,)"
    R"("date":"2024-05-15","weekday":3,"control":165,"temperature":2[45]\.[0-9]{2},"counter":[0-9]+,)"
    R"("counter_s":[0-9]+,"counter_ms":[0-9]+,"counter_us":[0-9]+,"attempts":1\}
$)";

// What the library says of a failed transfer, as a pattern: the address
// nobody acknowledged, the data byte refused, or the held bus.
#define NO_ACK_TEXT                                                                                               \
  "(nobody acknowledged the address 0x6[89]: no device answers there|the device at 0x68 did not acknowledge the " \
  "data byte for register 0x[0-9A-F]{2} \\(byte [0-9]+ of [0-9]+\\)|SDA stayed low through nine clearing "        \
  "clocks: [^\n]*)[^\n]*\\(code -1\\)"

// selftest when no sub-address answers, with the cause the library names.
const char kNobodyAnswers[] =
    "^Error: no sub-address answers on port 0x378: nobody acknowledged the address 0x68: .* \\(code -1\\); is a "
    "device connected, powered, on this port\\? \\(SCL held low looks the same: the adapter cannot read SCL "
    "back\\)\n$";
// Expected in place of kNobodyAnswers when the bench holds SDA low, so that the message must tell
// a blocked bus from a missing device although no sub-address answers in either case. Each ".*"
// stops at a line break, so the whole message has to be a single line.
const char kHeldLowAnswers[] =
    "^Error: SDA is held low on port 0x378, so no sub-address can answer: SDA stayed low through nine clearing "
    "clocks: .* \\(code -1\\)\n$";
// What detect and dump add when the bus is held low.
#define HELD_LOW_WARNING \
  "Warning: the bus is held low: SDA stayed low through nine clearing clocks: .* \\(see horalux selftest\\)\n"

// A write to standard output that failed: stdout on /dev/full, or closed.
#define STDOUT_FULL_TEXT "Error: cannot write to standard output: No space left on device\n"
// Opening /dev/full succeeds and writing to it fails with ENOSPC, which gives the wording. The
// text is a macro because one step needs it as the second line of a longer pattern, after the
// device error, and only literals can be joined that way.
const char kStdoutFull[] = "^" STDOUT_FULL_TEXT "$";
// The wording is that of EBADF, which a write to a closed descriptor gives. The steps that use it
// end in `>&-`, so horalux starts with descriptor 1 closed and the stdout file captured by Run
// stays empty.
const char kStdoutClosed[] = "^Error: cannot write to standard output: Bad file descriptor\n$";

// Fits a dump run with --retries 1: the option counts the repeats after the first try, so one
// retry makes the "2 attempts" of the text. The address and port are those used when no option
// names others; the dump at sub-address 1 spells out its own message with 0xD2. NO_ACK_TEXT
// accepts several causes, so one pattern serves for an absent chip, a refused address and a bench
// that refuses each transfer.
const char kNoAnswer[] =
    "^Error: reading registers 0-69 failed: no answer from the device at 0xD0 on port 0x378 after 2 "
    "attempts: " NO_ACK_TEXT "\n$";

// scan's table of the chip alone at 0x68, and of chips at 0x68 and 0x6b
// beside an EEPROM at 0x50.
#define SCAN_HEADER \
  "^     0  1  2  3  4  5  6  7  8  9  a  b  c  d  e  f\n00:          -- -- -- -- -- -- -- -- -- -- -- -- --\n"
// The sixteen cells of a full row without its label, so that "10:" and its like can be put in
// front. It has to be a macro, since the tables are put together by joining neighbouring string
// literals. The first and last rows cannot use it: a scan covers 0x03 to 0x77, which leaves 13
// cells in the first row and 8 in the last.
#define SCAN_SILENT_ROW " -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- --\n"
// An address that answers shows its own number in its cell, so 68 stands in row 60 under column 8.
// The table has 13 + 6 * 16 + 8 = 117 cells, one for each address from 0x03 to 0x77. Anchored at
// both ends, the pattern allows no other device and no text around the table.
const char kScanChipAlone[] = SCAN_HEADER "10:" SCAN_SILENT_ROW "20:" SCAN_SILENT_ROW "30:" SCAN_SILENT_ROW
                                          "40:" SCAN_SILENT_ROW "50:" SCAN_SILENT_ROW
                                          "60: -- -- -- -- -- -- -- -- 68 -- -- -- -- -- -- --\n"
                                          "70: -- -- -- -- -- -- -- --\n$";
// Sub-address 3 is added to the base address 0x68, which puts the second chip at 0x6b, three cells
// to the right of the first. The two rows with an answer in them are written out, and the silent
// rows between come from the macro.
const char kScanThree[] =
    SCAN_HEADER "10:" SCAN_SILENT_ROW "20:" SCAN_SILENT_ROW "30:" SCAN_SILENT_ROW "40:" SCAN_SILENT_ROW
                "50: 50 -- -- -- -- -- -- -- -- -- -- -- -- -- -- --\n"
                "60: -- -- -- -- -- -- -- -- 68 -- -- 6b -- -- -- --\n"
                "70: -- -- -- -- -- -- -- --\n$";
// Any number of absent addresses in scan's JSON.
#define ABSENT "(\\{\"address\":[0-9]+,\"state\":\"absent\"\\},)*"

// Builds the whole table anew on each call. Where a fault counts transfers, the expected numbers
// follow from the order of the bus traffic. With flaky=3 selftest finds the chip with transfer 1
// and gets its first read with transfer 2; transfer 3 is refused and 4 repeats it, 5 succeeds, 6
// is refused and 7 repeats it, and 8 is the fifth read. That gives the attempts 1 2 1 2 1. A
// change in how many transfers a command makes therefore shifts these rows, and the flaky=7 one
// with them.
std::vector<Case> Cases() {
  return {
      {"help_lists_every_command_and_option",
       {},
       {
           {"horalux --help", 0,
            "\n  detect .*\n  dump .*\n  get .*\n  set .*\n  read .*\n  write .*\n  clock .*\n  ram .*\n  selftest "
            ".*\n[\\s\\S]*"
            "--port HEX[\\s\\S]*--sub N[\\s\\S]*--retries N[\\s\\S]*--delay MS[\\s\\S]*--backend NAME[\\s\\S]*"
            "Exit codes: 0 success, 1 usage or\nbad input, or a file or stdout that could not be written, 2 bus or "
            "device\nfailure, 3 port or library could not be opened",
            kNone},
           {"horalux --help", 0, "^[^@]*\n  detect +which sub-addresses 0-7 answer\n[^@]*$", kNone},
           {"horalux detect --help", 0, "^Usage: horalux detect \\[--json\\][\\s\\S]*--backend NAME[\\s\\S]*--verbose",
            kNone},
           {"horalux dump -h", 0, "^Usage: horalux dump \\[--json\\][\\s\\S]*--port HEX", kNone},
           {"horalux get --help", 0, "^Usage: horalux get REG", kNone},
           {"horalux set --help", 0, "^Usage: horalux set REG VALUE \\[-y\\][\\s\\S]*-y, --yes", kNone},
           {"horalux clock --help", 0, "--set TIME[\\s\\S]*--12h[\\s\\S]*--from-system[\\s\\S]*--compare[\\s\\S]*--utc",
            kNone},
           {"horalux ram --help", 0, "--save FILE[\\s\\S]*--load FILE[\\s\\S]*--verify FILE", kNone},
           {"horalux selftest --help", 0, "^Usage: horalux selftest \\[--json\\]", kNone},
           {"horalux", 1, kNone, "^Usage: horalux COMMAND"},
       }},

      {"rejects_bad_arguments_before_touching_the_bus",
       {},
       {
           {"horalux reed", 1, kNone, "^Error: unknown command 'reed' \\(see horalux --help\\)\n$"},
           {"horalux --fast dump", 1, kNone, "^Error: unknown option '--fast'"},
           {"horalux dump --hex", 1, kNone, "^Error: dump: unknown argument '--hex' \\(see horalux dump --help\\)\n$"},
           {"horalux dump --port 0", 1, kNone, "^Error: --port must be a port base, hexadecimal 100-FFFD \\(378, 3BC"},
           {"horalux dump --port FFFF", 1, kNone, "hexadecimal 100-FFFD"},
           {"horalux dump --port FF", 1, kNone, "hexadecimal 100-FFFD"},
           {"horalux dump --port 37G", 1, kNone, "--port must be a port base"},
           {"horalux dump --port 10000", 1, kNone, "--port must be a port base"},
           {"horalux dump --port", 1, kNone, "--port must be a port base"},
           {"horalux dump --bus", 1, kNone, "^Error: --bus must be a Linux I2C bus: its number N"},
           {"horalux dump --bus i2c-1", 1, kNone, "--bus must be a Linux I2C bus"},
           {"horalux dump --bus 0x1", 1, kNone, "--bus must be a Linux I2C bus"},
           {"horalux dump --sub 8", 1, kNone, "^Error: --sub must be a device sub-address \\(0-7\\)\n$"},
           {"horalux dump --sub=-1", 1, kNone, "--sub must be a device sub-address"},
           {"horalux dump --retries 51", 1, kNone, "^Error: --retries must be a number of retries \\(0-50\\)\n$"},
           {"horalux dump --delay 101", 1, kNone,
            "^Error: --delay must be milliseconds between read attempts \\(0-100\\)\n$"},
           {"horalux dump --delay ' 20'", 1, kNone, "--delay must be"},
           {"horalux dump --backend lpt9", 1, kNone, "^Error: --backend must be ppdev, devport, sim or i2c-dev\n$"},
           {"horalux get 70", 1, kNone, "^Error: register address out of range \\(0-69\\)\n$"},
           {"horalux get 0x46", 1, kNone, "^Error: register address out of range \\(0-69\\)\n$"},
           {"horalux get 99999999999999999999999", 1, kNone, "register address out of range"},
           {"horalux get 1a", 1, kNone, "^Error: register address '1a' is not a number \\(0-69, or 0x00-0x45\\)\n$"},
           {"horalux get 0x", 1, kNone, "register address '0x' is not a number"},
           {"horalux get +1", 1, kNone, "register address '\\+1' is not a number"},
           {"horalux get ''", 1, kNone, "register address '' is not a number"},
           {"horalux get", 1, kNone, "^Error: get needs one register address"},
           {"horalux get 8 9", 1, kNone, "^Error: get needs one register address"},
           {"horalux set 8 256 -y", 1, kNone, "^Error: value out of range \\(0-255\\)\n$"},
           {"horalux set 8 0x1G -y", 1, kNone, "^Error: value '0x1G' is not a number \\(0-255, or 0x00-0xFF\\)\n$"},
           {"horalux set 8 -y", 1, kNone, "^Error: set needs a register address and a value"},
           {"horalux clock --12h", 1, kNone, "^Error: --12h goes with --set or --from-system\n$"},
           {"horalux clock --compare --utc --set '2024-05-15 12:00:00'", 1, kNone,
            "^Error: give at most one of --set, --from-system, --compare, --to-system and --drift\n$"},
           {"horalux clock --set", 1, kNone, "^Error: --set needs a date and time"},
           {"horalux ram", 1, kNone, "^Error: ram needs exactly one of --save, --load and --verify"},
           {"horalux ram --save a.bin --verify b.bin", 1, kNone, "ram needs exactly one of"},
           {"horalux ram --verify a.bin -y", 1, kNone, "^Error: -y goes with --load\n$"},
           {"horalux ram --save", 1, kNone, "^Error: --save needs a file name\n$"},
           {"test ! -e state", 0, kAny, kAny},  // nothing reached the chip
       }},

      {"clock_set_checks_fields_like_write_time_and_date",
       {},
       {
           {"horalux clock --set '2024-05-15 24:00:00'", 1, kNone,
            "^Error: Please enter for hours a value between 0 and 23\\.\n$"},
           {"horalux clock --set '2024-05-15 24:00:00' --12h", 1, kNone,
            "^Error: Please enter for hours a value between 0 and 23\\.\n$"},
           {"horalux clock --set '2024-05-15 00:30:00 AM'", 1, kNone,
            "^Error: Please enter for hours a value between 1 and 12\\.\n$"},
           {"horalux clock --set '2024-05-15 13:00:00 PM'", 1, kNone,
            "^Error: Please enter for hours a value between 1 and 12\\.\n$"},
           {"horalux clock --set '2024-05-15 12:60:00'", 1, kNone,
            "^Error: Please enter for minutes a value between 0 and 59\\.\n$"},
           {"horalux clock --set '2024-05-15 12:00:60'", 1, kNone,
            "^Error: Please enter for seconds a value between 0 and 59\\.\n$"},
           {"horalux clock --set '1999-12-31 23:59:59'", 1, kNone,
            "^Error: Please enter for year a value between 2000 and 2099\\.\n$"},
           {"horalux clock --set '2100-01-01 00:00:00'", 1, kNone,
            "^Error: Please enter for year a value between 2000 and 2099\\.\n$"},
           {"horalux clock --set '2024-00-10 12:00:00'", 1, kNone,
            "^Error: Please enter for month a value between 1 and 12\\.\n$"},
           {"horalux clock --set '2024-13-10 12:00:00'", 1, kNone,
            "^Error: Please enter for month a value between 1 and 12\\.\n$"},
           {"horalux clock --set '2024-02-30 12:00:00'", 1, kNone,
            "^Error: Please enter for day a value between 1 and 29\\.\n$"},
           {"horalux clock --set '2023-02-29 12:00:00'", 1, kNone,
            "^Error: Please enter for day a value between 1 and 28\\.\n$"},
           {"horalux clock --set '2024-04-31 12:00:00'", 1, kNone,
            "^Error: Please enter for day a value between 1 and 30\\.\n$"},
           {"horalux clock --set '2024-05-00 12:00:00'", 1, kNone,
            "^Error: Please enter for day a value between 1 and 31\\.\n$"},
           // Time before date, as Write time comes before Write date.
           {"horalux clock --set '2024-13-15 24:00:00'", 1, kNone, "for hours a value between 0 and 23"},
           {"horalux clock --set 2024-05-15", 1, kNone,
            "^Error: --set needs a date and time as \"YYYY-MM-DD hh:mm:ss\" \\(24-hour\\) or "
            "\"YYYY-MM-DD hh:mm:ss AM\\|PM\" \\(12-hour\\), not '2024-05-15'\n$"},
           {"horalux clock --set '15/05/2024 12:00:00'", 1, kNone, "--set needs a date and time"},
           {"horalux clock --set '2024-05-15 12:00:00 pm'", 1, kNone, "--set needs a date and time"},
           {"horalux clock --set '2024-05-15 12:00:00 '", 1, kNone, "--set needs a date and time"},
           {"test ! -e state", 0, kAny, kAny},
       }},

      {"clock_set_then_clock",
       {},
       {
           {"horalux clock --set '2024-05-15 12:34:56'", 0,
            "^Set 2024-05-15 12:34:56 \\(Wednesday\\), read back 2024-05-15 12:34:5[6-8]\n$", kNone},
           {"horalux clock", 0, "^2024-05-15 12:34:5[6-9]\n$", kNone},
           {"horalux get 2", 0, "^0x12\n$", kNone},  // 24-hour mode
           {"horalux get 3", 0, "^0x03\n$", kNone},  // Wednesday
           {"horalux get 4", 0, "^0x15\n$", kNone},
           {"horalux get 5", 0, "^0x05\n$", kNone},
           {"horalux get 6", 0, "^0x24\n$", kNone},
           {"horalux clock --set 2000-02-29T12:00:00", 0, "^Set 2000-02-29 12:00:00 \\(Tuesday\\)", kNone},
           {"horalux get 3", 0, "^0x02\n$", kNone},
       }},

      {"clock_set_in_12_hour_mode",
       {},
       {
           {"horalux clock --set '2024-05-15 13:00:00' --12h", 0,
            "^Set 2024-05-15 01:00:00 PM \\(Wednesday\\), read back 2024-05-15 01:00:0[0-2] PM\n$", kNone},
           {"horalux get 2", 0, "^0x61\n$", kNone},
           {"horalux clock --set '2024-05-15 12:00:00 PM'", 0, "^Set 2024-05-15 12:00:00 PM", kNone},
           {"horalux get 2", 0, "^0x72\n$", kNone},
           {"horalux clock --set '2024-05-15 00:00:00' --12h", 0, "^Set 2024-05-15 12:00:00 AM", kNone},
           {"horalux get 2", 0, "^0x52\n$", kNone},
           {"horalux clock", 0, "^2024-05-15 12:00:0[0-3] AM\n$", kNone},
       }},

      {"clock_set_writes_seconds_bit_7_clear",
       {{"state", kKnownStateSecondsFlag}},
       {
           {"horalux get 0", 0, "^0x8[0-9]\n$", kNone},
           {"horalux clock --set '2024-05-15 12:34:56'", 0, "^Set ", kNone},
           {"horalux get 0", 0, "^0x5[6-9]\n$", kNone},
       }},

      {"from_system_then_compare",
       {},
       {
           {"horalux clock --from-system", 0,
            "^Set 20[0-9][0-9]-[0-9]{2}-[0-9]{2} [0-9:]{8} \\([A-Za-z]+day\\), read back ", kNone},
           {"horalux clock --compare", 0,
            "^[+-][01]\\.[0-9]{3} seconds \\(chip 20[0-9-]{8} [0-9:]{8}, system 20[0-9-]{8} [0-9:]{8}\\.[0-9]{3}\\)\n$",
            kNone},
           {"horalux clock --from-system --utc", 0, "^Set ", kNone},
           {"horalux clock --compare --utc", 0, "^[+-][01]\\.[0-9]{3} seconds \\(chip .* UTC\\)\n$", kNone},
           // A chip set years back is behind the system clock: a negative offset.
           {"horalux clock --set '2024-05-15 12:34:56'", 0, "^Set ", kNone},
           {"horalux clock --compare", 0, "^-[1-9][0-9]{6,}\\.[0-9]{3} seconds \\(chip 2024-05-15 12:34:5", kNone},
       }},

      {"dump_of_a_known_state",
       {{"state", kKnownState}},
       {
           {"horalux dump", 0, kKnownDump, kNone},
           {"horalux dump --json", 0, kKnownJson, kNone},
           {"horalux clock", 0, "^2024-05-15 12:34:0[0-9] PM\n$", kNone},
       }},

      {"ports_and_sub_addresses",
       {{"state", kKnownState}},
       {
           {"horalux get 7 --port 278 --retries 1 --delay 0", 2, kNone,
            "^Error: reading the register failed: no answer from the device at 0xD0 on port 0x278 after 2"},
           {"WIRELINK_SIM_PORT=3BC horalux get 7 --port 3bc", 0, "^0xA5\n$", kNone},
           {"WIRELINK_SIM_PORT=278 horalux --port=0x278 get 7", 0, "^0xA5\n$", kNone},
           {"WIRELINK_SIM_PORT=E010 horalux dump --port E010", 0, "^     0  1  2  3[\\s\\S]*12-Hours format:    on",
            kNone},
           {"WIRELINK_SIM_PORT=E010 horalux get 7 --port 0xe010", 0, "^0xA5\n$", kNone},
           {"horalux get 7 --port 2F8", 3, kNone,
            "^Error: cannot open the bus on port 0x2F8: the simulated bench has no port at 0x2F8 \\(it has 0x378, "
            "0x3BC and 0x278\\)\n$"},
           {"WIRELINK_SIM_PORT=E010 horalux ports", 0,
            "^Base   Device +Modes +Held by\n378 +simulated bench[^\n]*\n3BC [^\n]*\n278 [^\n]*\nE010 +simulated bench",
            kNone},
           {"horalux ports --backend devport", 0, "^Base[^\n]*\n378 +/dev/port +- +-\n3BC [^\n]*\n278 [^\n]*\n$",
            kNone},
           {"horalux ports --bus 1", 3, kNone,
            "^Error: the i2c-dev back-end reaches no parallel port: give the I2C bus with --bus N \\(horalux buses "
            "lists them\\)\n$"},
           // Choices that contradict each other open nothing.
           {"horalux dump --bus 1 --backend sim", 1, kNone,
            "^Error: an I2C bus cannot be used with the sim back-end, which reaches a parallel port\n$"},
           {"horalux detect --bus 7 --port 278", 1, kNone,
            "^Error: a port base cannot be used with an I2C bus: the i2c-dev back-end reaches no parallel port\n$"},
           {"horalux get 0 --backend devport --trace t.vcd", 1, kNone,
            "^Error: --trace is a setting of the simulated bench, not of the devport back-end\n$"},
           // None found: the JSON answer is the empty list; the reason is text on stderr.
           {"horalux ports --json --bus 1", 3, "^\\{\"ports\":\\[\\]\\}\n$",
            "^Error: the i2c-dev back-end reaches no parallel port[^\n]*\n$"},
           {"horalux ports extra", 1, kNone, "^Error: ports: unknown argument 'extra'"},
           {"horalux buses extra", 1, kNone, "^Error: buses: unknown argument 'extra'"},
           {"WIRELINK_SIM_PORT=FFFF horalux ports", 3, "^$",
            "^Error: WIRELINK_SIM_PORT='FFFF' is no base the simulated bench can have \\(hexadecimal 100-FFFD"},
           {"WIRELINK_SIM_SUBADDRESS=5 horalux detect", 0,
            "^     0  1  2  3  4  5  6  7\nD0: -- -- -- -- -- DA -- --\n"
            "Sub-address 5 answers at 0x6D / DA \\(7-bit / 8-bit address\\)\n$",
            kNone},
           {"WIRELINK_SIM_SUBADDRESS=5 horalux detect --json", 0,
            "^\\{\"port\":\"378\",\"answering\":\\[\\{\"sub\":5,\"address\":\"0xDA\",\"address_7bit\":\"0x6D\"\\}\\]\\}"
            "\n$",
            kNone},
           {"horalux ports --json --backend devport", 0,
            "^\\{\"ports\":\\[\\{\"base\":\"378\",\"device\":\"/dev/port\",\"modes\":\\[\\],\"held_by\":null\\},"
            "\\{\"base\":\"3BC\"[^\n]*\\{\"base\":\"278\"[^\n]*\\]\\}\n$",
            kNone},
           {"WIRELINK_SIM_SUBADDRESS=5 horalux get 7 --retries 0", 2, kNone,
            "the device at 0xD0 on port 0x378 after 1 attempt: " NO_ACK_TEXT "\n$"},
           {"WIRELINK_SIM_SUBADDRESS=5 horalux get 7 --sub 5", 0, "^0xA5\n$", kNone},
           {"horalux detect", 0,
            "^     0  1  2  3  4  5  6  7\nD0: D0 -- -- -- -- -- -- --\n"
            "Sub-address 0 answers at 0x68 / D0 \\(7-bit / 8-bit address\\)\n$",
            kNone},
       }},

      {"get_and_set_one_register",
       {},
       {
           {"horalux set 8 0x55 -y", 0, "^Wrote 0x55 to register 0x08, read back 0x55\n$", kNone},
           {"horalux get 8", 0, "^0x55\n$", kNone},
           {"horalux set 0x3F 255 --yes", 0, "^Wrote 0xFF to register 0x3F, read back 0xFF\n$", kNone},
           {"horalux get 63", 0, "^0xFF\n$", kNone},
           {"horalux set -y 7 0xa5", 0, "^Wrote 0xA5 to register 0x07", kNone},
           {"horalux get 0x07", 0, "^0xA5\n$", kNone},
       }},

      {"set_refuses_read_only_registers",
       {},
       {
           {"horalux set 64 1 -y", 1, kNone,
            "^Error: register 64 \\(0x40\\) is read-only \\(64-69: temperature and counter\\)\n$"},
           {"horalux set 0x45 0 -y", 1, kNone, "^Error: register 69 \\(0x45\\) is read-only"},
           {"test ! -e state", 0, kAny, kAny},
       }},

      {"writes_from_a_pipe_without_y_are_refused",
       {{"state", kKnownState}, {"pattern.bin", std::string(56, '\x11')}},
       {
           {"echo y | horalux set 8 0x55", 1, kNone,
            "^I will write 0x55 to register 0x08 \\(RAM\\) of the device at 0xD0 on port 0x378\\.\n"
            "Error: standard input is not a terminal, so I cannot ask; give -y to write without asking\n$"},
           {"echo y | horalux ram --load pattern.bin", 1, kNone,
            "^I will write the 56 bytes of 'pattern.bin' to the RAM \\(registers 0x08-0x3F\\) of the device at 0xD0 "
            "on port 0x378\\.\nError: standard input is not a terminal"},
           {"horalux get 8", 0, "^0x48\n$", kNone},
           {"horalux ram --verify pattern.bin", 2, kNone, "^Error: the RAM differs from 'pattern.bin'"},
       }},

      {"writes_on_a_terminal_ask_first",
       {},
       {
           {"printf 'n\\n' | script -qec 'horalux set 8 0x33' /dev/null", 1,
            "I will write 0x33 to register 0x08 \\(RAM\\) of the device at 0xD0 on port 0x378\\.\r?\n(n\r?\n)?"
            "Continue\\? \\[y/N\\] (n\r?\n)?Error: not confirmed; nothing written",
            kNone},
           // The terminal echoes the typed answer wherever it comes in the output.
           {"printf 'y\\n' | script -qec 'horalux set 8 0x33' /dev/null", 0,
            "\\.\r?\n(y\r?\n)?Continue\\? \\[y/N\\] (y\r?\n)?Wrote 0x33 to register 0x08, read back 0x33", kNone},
           {"horalux get 8", 0, "^0x33\n$", kNone},
       }},

      {"ram_save_load_verify_round_trip",
       {{"state", kKnownState}, {"pattern.bin", kPattern}},
       {
           {"horalux ram --save saved.bin", 0, "^Saved the RAM \\(registers 8-63, 56 bytes\\) to 'saved.bin'\n$",
            kNone},
           {"cmp saved.bin pattern.bin && test ! -e saved.bin.tmp", 0, kAny, kAny},
           {"horalux ram --verify saved.bin", 0, "^The RAM \\(registers 8-63, 56 bytes\\) matches 'saved.bin'\n$",
            kNone},
           {"WIRELINK_SIM_STATE=fresh horalux ram --verify saved.bin", 2, kNone,
            "^Error: the RAM differs from 'saved.bin': 32 of 56 bytes differ, the first at register 0x08 "
            "\\(file 0x48, chip 0x00\\)\n$"},
           {"WIRELINK_SIM_STATE=fresh horalux ram --load saved.bin -y", 0,
            "^Loaded 'saved.bin' into the RAM \\(registers 8-63, 56 bytes\\), read back and verified\n$", kNone},
           {"WIRELINK_SIM_STATE=fresh horalux ram --verify pattern.bin", 0, "matches 'pattern.bin'", kNone},
           {"WIRELINK_SIM_STATE=fresh horalux get 63", 0, "^0x5A\n$", kNone},
       }},

      {"ram_through_standard_streams",
       {{"state", kKnownState}, {"pattern.bin", kPattern}, {"zeros.bin", std::string(56, '\0')}},
       {
           // The image alone goes to stdout, the report to stderr.
           {"horalux ram --save - >saved.bin", 0, kNone,
            "^Saved the RAM \\(registers 8-63, 56 bytes\\) to standard output\n$"},
           {"cmp saved.bin pattern.bin", 0, kNone, kNone},
           {"horalux ram --save /dev/stdout | cmp - pattern.bin", 0, kNone,
            "^Saved the RAM \\(registers 8-63, 56 bytes\\) to '/dev/stdout'\n$"},
           {"horalux ram --verify - <pattern.bin", 0, "matches standard input\n$", kNone},
           // With the image on stdin there is nobody to answer the question.
           {"horalux ram --load - <zeros.bin", 1, kNone,
            "^Error: --load - reads the image from standard input, so I cannot ask; give -y to load it\n$"},
           {"horalux get 8", 0, "^0x48\n$", kNone},
           {"horalux ram --load - -y <zeros.bin", 0, "^Loaded standard input into the RAM", kNone},
           {"horalux ram --verify - <pattern.bin", 2, kNone,
            "^Error: the RAM differs from standard input: 32 of 56 bytes differ, the first at register 0x08"},
           {"head -c 10 zeros.bin | horalux ram --load - -y", 1, kNone,
            "^Error: standard input holds 10 bytes; a RAM image is exactly 56 bytes"},
       }},

      {"raw_read_and_write",
       {{"state", kKnownState}},
       {
           {"horalux read 8 8", 0, "^0x48 0x6F 0x72 0x61 0x6C 0x75 0x78 0x20\n$", kNone},
           {"horalux read 0x3F 1 --json", 0, "^\\{\"register\":63,\"bytes\":\\[90\\]\\}\n$", kNone},
           // The pointer wraps from the counter's last byte to the seconds.
           {"horalux read 69 2", 0, "^0x[0-9A-F]{2} 0x0[0-9]\n$", kNone},
           {"horalux write 0x10 1 2 0xFF -y", 0,
            "^Wrote 0x01 0x02 0xFF to registers 0x10-0x12, read back and verified\n$", kNone},
           {"horalux read 16 4", 0, "^0x01 0x02 0xFF 0x20\n$", kNone},
           {"horalux write 7 0x5A -y", 0, "^Wrote 0x5A to register 0x07, read back and verified\n$", kNone},
       }},

      {"raw_commands_refuse_bad_input_and_report_failures",
       {{"state", kKnownState}},
       {
           {"horalux read 8", 1, kNone, "^Error: read needs a register address and a count"},
           {"horalux read 8 0", 1, kNone, "^Error: the count must be a number of registers \\(1-70\\)\n$"},
           {"horalux read 8 71", 1, kNone, "^Error: the count must be a number"},
           {"horalux read 70 1", 1, kNone, "^Error: register address out of range \\(0-69\\)\n$"},
           {"horalux write 8", 1, kNone, "^Error: write needs a register address and at least one byte"},
           {"horalux write 8 256 -y", 1, kNone, "^Error: value out of range \\(0-255\\)\n$"},
           {"horalux write 62 1 2 3 -y", 1, kNone,
            "^Error: 3 bytes from register 62 would reach register 64; registers 64-69 are read-only"},
           {"horalux write 8 1", 1, kNone,
            "^I will write 0x01 to register 0x08 of the device at 0xD0 on port 0x378\\.\nError: standard input is "
            "not a terminal"},
           {"horalux get 8", 0, "^0x48\n$", kNone},
           {"WIRELINK_SIM_FAULT=absent horalux read 0 1", 2, kNone,
            "^Error: reading 1 register from 0x00 of the device at 0xD0 on port 0x378 failed: " NO_ACK_TEXT "\n$"},
           {"WIRELINK_SIM_FAULT=nack-addr horalux write 8 1 2 -y", 2, kNone,
            "^Error: writing the registers 0x08-0x09 failed at register 0x08 of the device at 0xD0 on port "
            "0x378: " NO_ACK_TEXT
            "; no byte was acknowledged; from register 0x08 on, no register is known to be written\n$"},
       }},

      {"clock_to_system_needs_root",
       {},
       {
           {"if [ \"$(id -u)\" = 0 ]; then chmod 777 . && setpriv --reuid=65534 --regid=65534 --clear-groups "
            "horalux clock --to-system; else horalux clock --to-system; fi",
            1, kNone,
            "^Error: setting the system clock needs root \\(the CAP_SYS_TIME capability\\), as hwclock does: "
            "Operation not permitted\n$"},
           {"horalux clock --to-system --12h", 1, kNone, "^Error: --12h goes with --set or --from-system\n$"},
       }},

      {"clock_with_no_valid_date_is_shown_as_such_and_not_taken",
       {{"state", kKnownState}},
       {
           {"horalux write 4 0x31 0x02 -y", 0, "^Wrote 0x31 0x02 to registers 0x04-0x05", kNone},
           {"horalux clock", 2, kNone,
            "^Error: the chip's clock holds no valid time and date \\(2024-02-31 12:34:[0-9]{2} PM\\)\n$"},
           // Unprivileged where the tests run as root: a fault here must not
           // set the machine's clock.
           {"if [ \"$(id -u)\" = 0 ]; then chmod 777 . state && setpriv --reuid=65534 --regid=65534 --clear-groups "
            "horalux clock --to-system; else horalux clock --to-system; fi",
            2, kNone,
            "^Error: the chip's clock holds no valid time and date \\(2024-02-31 12:34:[0-9]{2} PM\\)\nThe system "
            "clock "
            "was left as it is\\.\n$"},
           {"horalux clock --to-system --compare", 1, kNone, "^Error: give at most one of"},
       }},

      {"json_records_with_iso_dates",
       {{"state", kKnownState}},
       {
           {"horalux get 7 --json", 0, "^\\{\"register\":7,\"value\":165,\"attempts\":1\\}\n$", kNone},
           {"horalux clock --json", 0,
            "^\\{\"time\":\"12:34:0[0-9]\",\"hours12\":true,\"pm\":true,\"date\":\"2024-05-15\",\"weekday\":3,"
            "\"attempts\":1\\}\n$",
            kNone},
           {"horalux clock --compare --utc --json", 0,
            "^\\{\"offset_s\":-?[0-9]+\\.[0-9]{3},\"chip\":\\{\"time\":\"12:34:0[0-9]\",\"hours12\":true,\"pm\":true,"
            "\"date\":\"2024-05-15\",\"weekday\":3\\},\"system\":\"[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{"
            "2}\\."
            "[0-9]{3}\",\"utc\":true\\}\n$",
            kNone},
           // Each is one JSON document a script can load.
           {"for c in 'get 7' clock 'clock --compare' dump 'read 0 3' detect ports selftest; do horalux $c --json | "
            "python3 -c 'import "
            "json, sys; json.load(sys.stdin)' || exit 1; done",
            0, kNone, kNone},
       }},

      {"trace_option_writes_the_bench_wires",
       {},
       {
           {"horalux get 7 --trace bus.vcd && grep -c 'wire 1' bus.vcd", 0, "^0x00\n2\n$", kNone},
           {"horalux get 7 --trace", 1, kNone, "^Error: --trace needs a file name"},
       }},

      {"ram_refuses_files_that_are_not_56_bytes",
       {{"state", kKnownState},
        {"short.bin", std::string(55, '\x11')},
        {"long.bin", std::string(57, '\x11')},
        {"empty.bin", ""}},
       {
           {"horalux ram --load short.bin -y", 1, kNone,
            "^Error: 'short.bin' holds 55 bytes; a RAM image is exactly 56 bytes \\(registers 8-63\\)\n$"},
           {"horalux ram --load long.bin -y", 1, kNone,
            "^Error: 'long.bin' holds more than 56 bytes; a RAM image is exactly 56 bytes"},
           {"horalux ram --load empty.bin -y", 1, kNone, "^Error: 'empty.bin' holds 0 bytes"},
           {"horalux ram --verify short.bin", 1, kNone, "^Error: 'short.bin' holds 55 bytes"},
           {"horalux ram --load missing.bin -y", 1, kNone,
            "^Error: cannot read 'missing.bin': No such file or directory\n$"},
           {"horalux ram --load . -y", 1, kNone, "^Error: cannot read '\\.'"},
           {"horalux ram --save no/such/folder.bin", 1, kNone,
            "^Error: cannot write 'no/such/folder.bin': cannot create a file in 'no/such': No such file"},
           {"horalux ram --save .", 1, kNone, "^Error: cannot write '\\.': it is a folder, not a regular file\n$"},
           {"horalux dump", 0, "\n10: 52 41 4D 20 74 65 73 74 20 70 61 74 74 65 72 6E ", kNone},  // RAM untouched
       }},

      {"ram_save_replaces_only_a_regular_file_and_writes_into_anything_else",
       {{"state", kKnownState}, {"pattern.bin", kPattern}, {"victim", "keep"}},
       {
           // A link planted where a temporary file might go is not followed.
           {"ln -s victim saved.bin.tmp && horalux ram --save saved.bin >/dev/null && cat victim && "
            "test -L saved.bin.tmp && cmp saved.bin pattern.bin",
            0, "^keep$", kNone},
           {"chmod 640 saved.bin && horalux ram --save saved.bin >/dev/null && stat -c %a saved.bin", 0, "^640\n$",
            kNone},
           // Into a pipe through /dev/stdout, the report to stderr.
           {"ln -s /dev/stdout out && horalux ram --save out | od -An -tx1 -v | tr -d ' \\n'", 0,
            std::string("^") + kRamHex + "$", "^Saved the RAM \\(registers 8-63, 56 bytes\\) to 'out'\n$"},
           {"test -L out && test ! -e out.tmp", 0, kNone, kNone},
           {"mkfifo fifo && { timeout 10 cat fifo >from-fifo & } && horalux ram --save fifo >/dev/null && wait && "
            "test -p fifo && cmp from-fifo pattern.bin",
            0, kNone, kNone},
       }},

      {"state_file_that_cannot_be_kept_fails_the_open",
       {},
       {
           {"WIRELINK_SIM_STATE=no/such/state horalux set 8 0x55 -y", 3, kNone,
            "^Error: cannot open the bus on port 0x378: the simulated bench cannot start: state file: cannot write "
            "'no/such/state': cannot create a file in 'no/such': No such file or directory\n$"},
           {"WIRELINK_DEBUG=1 WIRELINK_SIM_STATE=no/such/state horalux get 8", 3, kNone,
            "cannot create a file in 'no/such'"},
           {"mkfifo fifo && WIRELINK_DEBUG=1 WIRELINK_SIM_STATE=fifo timeout 10 horalux get 8", 3, kNone,
            "state file 'fifo' is a FIFO, not a regular file"},
           {"test -p fifo && test ! -e fifo.corrupt", 0, kNone, kNone},
       }},

      {"selftest_on_a_good_bench",
       {{"state", kKnownState}},
       {
           {"horalux selftest", 0,
            "^Port 0x378: opened\nSub-addresses answering: 0xD0\nRegisters 0-69: read 5 times, attempts each: 1 1 1 1 "
            "1\nRegisters 0-69: control and RAM agree in all 5 reads\nRegister 0x3F: written back with its own value, "
            "acknowledged\nOK\n$",
            kNone},
           {"horalux get 63", 0, "^0x5A\n$", kNone},
       }},

      // A chip that refuses every third transfer: the retries get every read
      // through, and selftest still fails, with the attempts of each read.
      {"selftest_fails_reads_that_needed_retries",
       {{"state", kKnownState}},
       {
           {"WIRELINK_SIM_FAULT=flaky=3 horalux selftest --delay 0", 2, "attempts each: 1 2 1 2 1\n$",
            "^Error: 2 of 5 reads of registers 0-69 needed more than one attempt \\(attempts: 1 2 1 2 1\\): the bus or "
            "the device fails transfers now and then"},
           {"WIRELINK_SIM_FAULT=flaky=3 horalux selftest --json --delay 0", 2,
            "^\\{\"port\":\"378\",\"sub\":0,\"address\":\"0xD0\",\"answering\":\\[\"0xD0\"\\],\"attempts\":\\[1,2,1,2,"
            "1\\],\"reads_agree\":true,\"write_acknowledged\":null,\"ok\":false,\"problem\":\"2 of 5 reads "
            "[^\"]*\"\\}\n$",
            "^Error: 2 of 5 reads"},
           {"horalux selftest --json", 0,
            "\"answering\":\\[\"0xD0\"\\],\"attempts\":\\[1,1,1,1,1\\],\"reads_agree\":true,\"write_acknowledged\":"
            "true,"
            "\"ok\":true,\"problem\":null\\}\n$",
            kNone},
           {"WIRELINK_SIM_FAULT=stuck-sda horalux selftest --json --retries 0", 2,
            "\"answering\":\\[\\],\"attempts\":\\[1\\],\"reads_agree\":null,[^\n]*\"ok\":false,\"problem\":\"SDA is "
            "held "
            "low",
            "^Error: SDA is held low"},
       }},

      {"verbose_says_the_attempts_of_each_read",
       {{"state", kKnownState}},
       {
           {"horalux get 7 --verbose", 0, "^0xA5\n$", "^register 7: 1 attempt\n$"},
           {"horalux get 7", 0, "^0xA5\n$", kNone},
           {"horalux --verbose dump --json", 0, "\"attempts\":1\\}\n$", "^registers 0-69: 1 attempt\n$"},
           {"WIRELINK_SIM_FAULT=flaky=2 horalux set 8 0x55 -y --verbose", 0, "read back 0x55\n$",
            "^register 8: 2 attempts\n$"},
           {"WIRELINK_SIM_FAULT=flaky=1 horalux clock --retries 2 --delay 0 --verbose", 2, kNone,
            "^registers 0-6: 3 attempts, all failed\nError: reading the time and date failed"},
       }},

      {"fault_absent",
       {},
       {
           {"WIRELINK_SIM_FAULT=absent horalux dump --retries 1 --delay 0", 2, kNone, kNoAnswer},
           {"horalux dump --sub 1 --retries 0 --delay 0", 2, kNone,
            "^Error: reading registers 0-69 failed: no answer from the device at 0xD2 on port 0x378 after 1 "
            "attempt: " NO_ACK_TEXT "\n$"},
           {"WIRELINK_SIM_FAULT=absent horalux detect", 2,
            "^     0  1  2  3  4  5  6  7\nD0: -- -- -- -- -- -- -- --\n$",
            "^Error: no device answers at 0xD0-0xDE on port 0x378\n$"},
           {"WIRELINK_SIM_FAULT=absent horalux selftest --retries 1 --delay 0", 2, "Sub-addresses answering: none\n$",
            kNobodyAnswers},
       }},

      {"fault_nack_addr",
       {},
       {
           {"WIRELINK_SIM_FAULT=nack-addr horalux dump --retries 1 --delay 0", 2, kNone, kNoAnswer},
           {"WIRELINK_SIM_FAULT=nack-addr horalux set 8 1 -y", 2, kNone,
            "^Error: writing register 0x08 of the device at 0xD0 on port 0x378 failed: " NO_ACK_TEXT "\n$"},
           {"WIRELINK_SIM_FAULT=nack-addr horalux clock --set '2024-05-15 12:34:56'", 2, kNone,
            "^Error: writing at address 0x00 of the device at 0xD0 on port 0x378 failed: " NO_ACK_TEXT "\n$"},
       }},

      {"fault_nack_data",
       {{"state", kKnownState}, {"ones.bin", std::string(56, '\x11')}},
       {
           {"WIRELINK_SIM_FAULT=nack-data=1 horalux set 8 1 -y", 2, kNone,
            "^Error: writing register 0x08 of the device at 0xD0 on port 0x378 failed: " NO_ACK_TEXT "\n$"},
           {"WIRELINK_SIM_FAULT=nack-data=3 horalux ram --load ones.bin -y", 2, kNone,
            "^Error: writing the RAM failed at register 0x0A of the device at 0xD0 on port 0x378: " NO_ACK_TEXT
            "; 2 of 56 bytes were acknowledged \\(registers 0x08-0x09\\); from register 0x0A on, no register is "
            "known to be written\n$"},
           {"horalux get 9", 0, "^0x11\n$", kNone},  // the bytes before the refused one are stored
           {"horalux get 10", 0, "^0x72\n$", kNone},
           {"WIRELINK_SIM_FAULT=nack-data=1 horalux selftest", 2, "agree in all 5 reads\n$",
            "^Error: the device at 0xD0 on port 0x378 refuses writes: rewriting register 0x3F with its own value 0x5A "
            "was not acknowledged: " NO_ACK_TEXT "\n$"},
       }},

      // SDA held low for good: the library finds the bus held before every
      // transaction and fails it; nothing reads as zeros.
      {"fault_stuck_sda",
       {{"state", kKnownState}, {"pattern.bin", kPattern}},
       {
           {"WIRELINK_SIM_FAULT=stuck-sda horalux selftest --retries 1 --delay 0", 2,
            "Sub-addresses answering: none\n$", kHeldLowAnswers},
           {"WIRELINK_SIM_FAULT=stuck-sda horalux set 8 0x55 -y", 2, kNone,
            "^Error: writing register 0x08 of the device at 0xD0 on port 0x378 failed: " NO_ACK_TEXT "\n$"},
           {"WIRELINK_SIM_FAULT=stuck-sda horalux clock --retries 1 --delay 0", 2, kNone,
            "^Error: reading the time and date failed: no answer from the device at 0xD0 on port 0x378 after 2 "
            "attempts: " NO_ACK_TEXT "\n$"},
           {"WIRELINK_SIM_FAULT=stuck-sda horalux clock --set '2024-05-15 12:34:56'", 2, kNone,
            "^Error: writing at address 0x00 of the device at 0xD0 on port 0x378 failed: " NO_ACK_TEXT "\n$"},
           {"WIRELINK_SIM_FAULT=stuck-sda horalux ram --load pattern.bin -y", 2, kNone,
            "^Error: writing the RAM failed at register 0x08 of the device at 0xD0 on port 0x378: " NO_ACK_TEXT
            "; no byte was acknowledged; from register 0x08 on, no register is known to be written\n$"},
           {"WIRELINK_SIM_FAULT=stuck-sda horalux detect", 2,
            "^     0  1  2  3  4  5  6  7\nD0: -- -- -- -- -- -- -- --\n$",
            "^Error: no device answers at 0xD0-0xDE on port 0x378\n" HELD_LOW_WARNING "$"},
           {"WIRELINK_SIM_FAULT=stuck-sda horalux dump --retries 1 --delay 0", 2, kNone,
            "^Error: reading registers 0-69 failed: no answer from the device at 0xD0 on port 0x378 after 2 "
            "attempts: " NO_ACK_TEXT "\n" HELD_LOW_WARNING "$"},
           // A user who asked for the library's log sees it, the cause-finding read's lines too.
           {"WIRELINK_DEBUG=1 WIRELINK_SIM_FAULT=stuck-sda horalux detect", 2, kAny,
            "wirelink: ReadBuffer at sub-address 0, register 0x00 failed \\[bus-held-low\\][\\s\\S]*" HELD_LOW_WARNING
            "$"},
           {"WIRELINK_DEBUG=1 WIRELINK_SIM_FAULT=stuck-sda horalux get 0 --retries 0", 2, kNone,
            "wirelink: \\[bus-held-low\\] SDA stayed low through nine clearing clocks"},
           {"horalux get 8", 0, "^0x48\n$", kNone},  // the set above did not reach the chip
       }},

      // A port that fails its requests: selftest names that, not the device.
      {"fault_port_flaky",
       {},
       {
           {"WIRELINK_SIM_FAULT=port-flaky=60 horalux selftest --retries 0 --delay 0", 2,
            "Sub-addresses answering: none\n$",
            "^Error: no sub-address answers on port 0x378: a port request failed: the data register could not be read "
            "\\(code -1\\)\n$"},
       }},

      // A chip left in the middle of a read: the first transfer clears the bus.
      {"fault_interrupted_read",
       {{"state", kKnownState}},
       {
           {"WIRELINK_SIM_FAULT=interrupted-read horalux get 63 --retries 0", 0, "^0x5A\n$", kNone},
       }},

      {"fault_flaky",
       {},
       {
           {"WIRELINK_SIM_FAULT=flaky=1 horalux dump --retries 1 --delay 0", 2, kNone, kNoAnswer},
           // The second transaction, the read-back, is refused once and retried.
           {"WIRELINK_SIM_FAULT=flaky=2 horalux set 8 0x55 -y", 0, "^Wrote 0x55 to register 0x08, read back 0x55\n$",
            kNone},
           {"WIRELINK_SIM_FAULT=flaky=2 horalux set 8 0x66 -y --retries 0", 2, kNone,
            "^Error: reading the register back failed: no answer from the device at 0xD0 on port 0x378 after 1 "
            "attempt: " NO_ACK_TEXT "\n$"},
           // The seventh transaction, selftest's write-back, has its address refused: no "refuses writes".
           {"WIRELINK_SIM_FAULT=flaky=7 horalux selftest", 2, "agree in all 5 reads\n$",
            "^Error: rewriting register 0x3F of the device at 0xD0 on port 0x378 with its own value 0x00 failed: "
            "nobody acknowledged the address 0x68[^\n]*\\(code -1\\)\n$"},
           {"WIRELINK_SIM_FAULT=flaky=2 horalux clock --set '2024-05-15 12:34:56'", 2, kNone,
            "^Error: writing at address 0x01 of the device at 0xD0 on port 0x378 failed: " NO_ACK_TEXT
            "; the registers before it were written\n$"},
       }},

      // A result that did not reach standard output is no success, whatever
      // the command: a full disk, or stdout closed. Nothing horalux opens
      // takes the closed descriptor's place, so the chip's state stays whole.
      {"output_that_cannot_be_written",
       {{"state", kKnownState}, {"pattern.bin", kPattern}},
       {
           {"horalux dump >/dev/full", 1, kNone, kStdoutFull},
           {"horalux dump --json >/dev/full", 1, kNone, kStdoutFull},
           {"horalux get 7 >/dev/full", 1, kNone, kStdoutFull},
           {"horalux ram --save - >/dev/full", 1, kNone, kStdoutFull},
           {"horalux ports --json >/dev/full", 1, kNone, kStdoutFull},
           {"horalux selftest >/dev/full", 1, kNone, kStdoutFull},
           {"horalux --help >/dev/full", 1, kNone, "^Error: cannot write to standard output"},
           {"horalux set 8 0x55 -y >/dev/full", 1, kNone, kStdoutFull},
           {"horalux get 8 --retries 0 >/dev/full", 1, kNone, kStdoutFull},  // a failure's own code stays
           {"WIRELINK_SIM_FAULT=absent horalux get 8 --retries 0 >/dev/full", 2, kNone,
            "^Error: reading the register failed[^\n]*\n$"},
           {"WIRELINK_SIM_FAULT=absent horalux get 8 --json --retries 0 >/dev/full", 2, kNone,
            "^Error: reading the register failed[^\n]*\n" STDOUT_FULL_TEXT "$"},
           {"horalux dump >&-", 1, kNone, kStdoutClosed},
           {"horalux ram --save - >&-", 1, kNone, kStdoutClosed},
           {"horalux ram --save /dev/stdout >&-", 1, kNone, kStdoutClosed},
           {"horalux set 9 0x66 -y >&-", 1, kNone, kStdoutClosed},
           {"horalux get 9", 0, "^0x66\n$", kNone},
           {"horalux get 63", 0, "^0x5A\n$", kNone},
           {"horalux ram --save - >/dev/null", 0, kNone,
            "^Saved the RAM \\(registers 8-63, 56 bytes\\) to standard output\n$"},
       }},

      // Past the file size limit a save fails with its cause, and its
      // temporary file is gone; the program is not killed by SIGXFSZ.
      {"file_size_limit",
       {{"state", kKnownState}},
       {
           {"(ulimit -f 0; horalux set 8 0x55 -y 2>&1; echo \"exit $?\") | cat", 0,
            "^Error: writing register 0x08 of the device at 0xD0 on port 0x378 failed: [^\n]*'state'[^\n]*"
            "File too large[^\n]*\nexit 2\n$",
            kNone},
           {"(ulimit -f 0; horalux ram --save saved.bin 2>&1; echo \"exit $?\") | cat", 0,
            "^Error: cannot write 'saved.bin': File too large\nexit 1\n$", kNone},
           {"ls", 0, "^state\nstderr\nstdout\n$", kNone},
           {"horalux get 8", 0, "^0x48\n$", kNone},
       }},

      // Paths and names from outside reach the terminal with their control
      // characters escaped; the JSON keeps the text, escaped as JSON.
      {"outside_text_is_shown_escaped",
       {{"pattern.bin", kPattern}},
       {
           {"WIRELINK_SIM_STATE=\"$(printf 'no/dir/x\\033]0;title\\007')\" horalux dump", 3, kNone,
            "^Error: cannot open the bus on port 0x378: "
            "[^\\x1b\\x07]*'no/dir/x\\\\x1b\\]0;title\\\\a'[^\\x1b\\x07]*\n$"},
           {"WIRELINK_BACKEND=\"$(printf 'lp\\033[31m')\" horalux get 7", 3, kNone,
            "^Error: cannot open the bus on port 0x378: unknown back-end 'lp\\\\x1b\\[31m': use ppdev"},
           {"horalux get 7 --bus \"$(printf '/dev/x\\033[2J')\"", 3, kNone,
            "^Error: cannot open the bus on I2C bus /dev/x\\\\x1b\\[2J: /dev/x\\\\x1b\\[2J does not exist"},
           {"horalux get 7 --json --bus \"$(printf '/dev/x\\033')\"", 3,
            "^\\{\"error\":\"cannot open the bus on I2C bus /dev/x\\\\u001b: ", "I2C bus /dev/x\\\\x1b: "},
           {"horalux get 7 --trace \"$(printf 'no/dir/\\033[2J.vcd')\"", 3, kNone, "'no/dir/\\\\x1b\\[2J\\.vcd'"},
           {"horalux ram --save \"$(printf 'tab\\tbed')\"", 0, "^Saved the RAM [^\n]* to 'tab\\\\tbed'\n$", kNone},
           {"cp pattern.bin \"$(printf 'p\\033.bin')\" && horalux ram --load \"$(printf 'p\\033.bin')\"", 1, kNone,
            "^I will write the 56 bytes of 'p\\\\x1b\\.bin' to the RAM"},
       }},

      {"drift_usage",
       {},
       {
           {"horalux clock --drift 2s", 1, kNone,
            "^Error: --drift needs a duration of 5 s to 7 days, e.g. 30s, 10m or 1h\n$"},
           {"horalux clock --drift 10x", 1, kNone, "^Error: --drift needs a duration"},
           {"horalux clock --drift 8d", 1, kNone, "^Error: --drift needs a duration"},
           {"horalux clock --drift", 1, kNone, "^Error: --drift needs a duration"},
           {"horalux clock --set '2024-05-15 12:00:00' --json", 1, kNone,
            "^Error: --json goes with the time shown, --compare or --drift\n$"},
           {"horalux clock --compare --csv f.csv", 1, kNone, "^Error: --csv goes with --drift\n$"},
           {"horalux clock --drift 1m --csv", 1, kNone, "^Error: --csv needs a file name\n$"},
           {"horalux clock --drift 1m --compare", 1, kNone, "^Error: give at most one of"},
           {"horalux clock --drift 1m --csv no/such/folder/x.csv", 1, kNone,
            "^Error: the samples could not be kept: cannot write 'no/such/folder/x.csv': cannot create a file in "
            "'no/such/folder': No such file or directory\n$"},
           {"horalux clock --help", 0, "--drift DURATION[\\s\\S]*--json[\\s\\S]*--csv FILE", kNone},
       }},

      // Where the samples cannot go is known before the run; a FIFO that
      // nobody reads holds up neither the result nor the program.
      {"drift_csv_target",
       {{"state", kKnownState}},
       {
           {"mkdir folder && horalux clock --drift 1h --csv folder", 1, kNone,
            "^Error: the samples could not be kept: cannot write 'folder': it is a folder, not a regular file\n$"},
           {"ln -s nowhere dangling && horalux clock --drift 1h --csv dangling", 1, kNone,
            "^Error: the samples could not be kept: cannot write 'dangling': it is a symbolic link that leads "
            "nowhere\n$"},
           {"ln -s . to-folder && horalux clock --drift 1h --csv to-folder", 1, kNone,
            "^Error: the samples could not be kept: cannot write 'to-folder': it is a symbolic link to a folder\n$"},
           {"test ! -e nowhere", 0, kNone, kNone},
           {"mkfifo fifo && timeout 60 horalux clock --drift 5s --csv fifo", 1, "^Drift: [^\n]*\nTicks: ",
            "^Error: the samples could not be kept: cannot write 'fifo': no one is reading it\n$"},
       }},

      // Every address of the bus, as i2cdetect shows it: the chip alone, then
      // two chips and an EEPROM.
      {"scan_shows_every_device_on_the_bus",
       {},
       {
           {"horalux scan -y", 0, kScanChipAlone, kNone},
           {"WIRELINK_SIM_SUBADDRESS=0,3 WIRELINK_SIM_DEVICES=eeprom@0x50 horalux scan --yes", 0, kScanThree, kNone},
           {"WIRELINK_SIM_SUBADDRESS=0,3 WIRELINK_SIM_DEVICES=eeprom@0x50 horalux scan -y --json", 0,
            "^\\{\"port\":\"378\",\"addresses\":\\[\\{\"address\":3,\"state\":\"absent\"\\}," ABSENT
            "\\{\"address\":80,"
            "\"state\":\"present\"\\}," ABSENT "\\{\"address\":104,\"state\":\"present\"\\}," ABSENT
            "\\{\"address\":107,\"state\":\"present\"\\}," ABSENT "\\{\"address\":119,\"state\":\"absent\"\\}\\]\\}\n$",
            kNone},
           {"horalux scan -y --first 0x68 --last 104", 0,
            "^     0  1  2  3  4  5  6  7  8  9  a  b  c  d  e  f\n00:\n10:\n20:\n30:\n40:\n50:\n"
            "60:                         68\n70:\n$",
            kNone},
           {"horalux scan -y --first 0x60 --last 0x69 --read --json", 0,
            "^\\{\"port\":\"378\",\"addresses\":\\[(\\{\"address\":(9[6-9]|10[0-3]),\"state\":\"absent\"\\},){8}"
            "\\{\"address\":104,\"state\":\"present\"\\},\\{\"address\":105,\"state\":\"absent\"\\}\\]\\}\n$",
            kNone},
           // Without -y it says which probes it will make, and asks only a terminal.
           {"horalux scan", 1, kNone,
            "^I will probe the addresses 0x03-0x77 on port 0x378 with quick writes \\(the address alone\\) at "
            "0x03-0x2f, 0x38-0x4f, 0x60-0x77 and one-byte reads at 0x30-0x37, 0x50-0x5f\\. A device that does not "
            "expect a probe may misbehave\\.\nError: standard input is not a terminal, so I cannot ask; give -y to "
            "scan without asking\n$"},
           {"horalux scan --quick --first 0x50 --last 0x5f", 1, kNone,
            "^I will probe the addresses 0x50-0x5f on port 0x378 with quick writes \\(the address alone\\) at "
            "0x50-0x5f\\."},
       }},

      {"scan_of_a_held_bus_is_an_error_not_silence",
       {},
       {
           {"WIRELINK_SIM_FAULT=stuck-sda horalux scan -y", 2, kNone,
            "^Error: scanning port 0x378 failed at 0x03: SDA stayed low through nine clearing clocks: [^\n]*"
            "\\(code -1\\)\n$"},
           {"WIRELINK_SIM_FAULT=stuck-sda horalux scan -y --json", 2,
            "^\\{\"error\":\"scanning port 0x378 failed at 0x03: SDA stayed low[^\n]*\",\"cause\":\"bus-held-low\"",
            "^Error: scanning port 0x378 failed"},
       }},

      {"scan_rejects_bad_arguments",
       {},
       {
           {"horalux scan -y --read --quick", 1, kNone, "^Error: give at most one of --read and --quick\n$"},
           {"horalux scan -y --first 0x02", 1, kNone,
            "^Error: --first must be an address 0x03-0x77 \\(decimal or 0x-hexadecimal\\), not '0x02'\n$"},
           {"horalux scan -y --last=0x78", 1, kNone, "^Error: --last must be an address 0x03-0x77"},
           {"horalux scan -y --first 0x50 --last 0x40", 1, kNone, "^Error: --first 0x50 lies after --last 0x40\n$"},
           {"horalux scan -y --first", 1, kNone, "^Error: --first needs an address 0x03-0x77\n$"},
           {"horalux scan -y --all", 1, kNone, "^Error: scan: unknown argument '--all'"},
           {"horalux scan --help", 0, "^Usage: horalux scan \\[--first ADDR\\][\\s\\S]*--backend NAME", kNone},
           {"test ! -e state", 0, kAny, kAny},
       }},

      // Raw messages at the EEPROM and at both chips, written, then read back
      // through a repeated START.
      {"transfer_writes_and_reads_any_device",
       {},
       {
           {"export WIRELINK_SIM_SUBADDRESS=0,3 WIRELINK_SIM_DEVICES=eeprom@0x50 && "
            "horalux transfer -y w3@0x50 0x10 0xaa 0xbb && horalux transfer -y w1@0x50 0x10 r2",
            0, "^0xaa 0xbb\n$", kNone},
           {"WIRELINK_SIM_DEVICES=eeprom@0x50 horalux transfer --yes w1@0x50 16 r1 r1", 0, "^0xaa\n0xbb\n$", kNone},
           {"WIRELINK_SIM_DEVICES=eeprom@0x50 horalux transfer -y --json w1@0x50 0x10 r2", 0,
            "^\\{\"port\":\"378\",\"messages\":\\[\\{\"address\":80,\"write\":\\[16\\]\\},"
            "\\{\"address\":80,\"read\":\\[170,187\\]\\}\\]\\}\n$",
            kNone},
           {"export WIRELINK_SIM_DEVICES=eeprom@0x50 && horalux transfer -y w5@0x50 0x20 0xfe+ && "
            "horalux transfer -y w4@0x50 0x24 7= && horalux transfer -y w1@0x50 0x20 r7",
            0, "^0xfe 0xff 0x00 0x01 0x07 0x07 0x07\n$", kNone},
           {"export WIRELINK_SIM_DEVICES=eeprom@0x50 && horalux transfer -y w9@0x50 0x00 0p && "
            "horalux transfer -y w1@0x50 0 r8",
            0, "^0x00 0x11 0x66 0x0f 0x5c 0xdd 0x62 0xfb\n$", kNone},
           {"horalux transfer -y w2@0x68 8 0x5a && horalux transfer -y w1@0x68 8 r1 && horalux get 8", 0,
            "^0x5a\n0x5A\n$", kNone},
           {"WIRELINK_SIM_SUBADDRESS=0,3 horalux transfer -y w2@0x6b 8 0x33 w1@0x68 8 r1 w1@0x6b 8 r1", 0,
            "^0x5a\n0x33\n$", kNone},
           {"horalux transfer -y w1@0x68 0 r1@0x51", 2, kNone,
            "^Error: the transfer on port 0x378 failed at 'r1@0x51': [^\n]*0x51[^\n]*\\(code -1\\)\n$"},
           {"horalux transfer -y --json r1@0x51", 2,
            "^\\{\"error\":\"the transfer on port 0x378 failed at 'r1@0x51': [^\n]*\",\"cause\":"
            "\"address-not-acknowledged\"",
            "^Error: the transfer"},
           {"horalux transfer -y -f w0@0x78", 2, kNone, "^Error: the transfer on port 0x378 failed at 'w0@0x78': "},
       }},

      {"transfer_of_a_bad_list_sends_nothing",
       {},
       {
           {"horalux transfer -y w3@0x50 1 2", 1, kNone,
            "^Error: message 1: 'w3@0x50 1 2' has 2 bytes, not 3 \\(see horalux transfer --help\\)\n$"},
           {"horalux transfer -y w1@0x50 0 r1@0x78", 1, kNone,
            "^Error: message 2: 'r1@0x78' is at an address out of range \\(0x03-0x77; -f allows 0x00-0x7f\\) "
            "\\(see horalux transfer --help\\)\n$"},
           {"horalux transfer -y --json w1@0x50 0 r0", 1, kNone,
            "^Error: message 2: 'r0' has length 0: a read takes 1-8192 bytes"},
           {"horalux transfer -y r2", 1, kNone, "^Error: message 1: 'r2' has no address"},
           {"horalux transfer -y", 1, kNone, "^Error: no messages given"},
           {"horalux transfer -y --verify r1@0x50", 1, kNone, "^Error: transfer: unknown argument '--verify'"},
           {"horalux transfer w2@0x50 0x00 0x01 r3", 1, kNone,
            "^I will send one transfer on port 0x378: write 0x00 0x01 to 0x50, then read 3 bytes from 0x50\\.\n"
            "Error: standard input is not a terminal, so I cannot ask; give -y to send without asking\n$"},
           {"horalux transfer -h", 0, "^Usage: horalux transfer \\[-f\\] \\[-y\\][\\s\\S]*--backend NAME", kNone},
           {"test ! -e state", 0, kAny, kAny},
       }},

      {"port_or_library_cannot_be_opened",
       {},
       {
           {"WIRELINK_SIM_FAULT=bogus horalux dump", 3, kNone,
            "^Error: cannot open the bus on port 0x378: the simulated bench cannot start: WIRELINK_SIM_FAULT: "
            "[^\n]*bogus"},
           {"WIRELINK_SIM_SUBADDRESS=9 horalux selftest", 3, kNone, "^Error: cannot open the bus on port 0x378"},
           {"WIRELINK_SIM_PPM=1.5 horalux dump", 3, kNone, "^Error: cannot open the bus on port 0x378"},
           {"WIRELINK_SIM_FAULT=bogus WIRELINK_DEBUG=1 horalux dump", 3, kNone, "^wirelink: \\[bad-option\\]"},
           {"WIRELINK_BACKEND=lpt9 horalux get 7", 3, kNone,
            "^Error: cannot open the bus on port 0x378: unknown back-end 'lpt9': use ppdev, devport, sim or "
            "i2c-dev\n$"},
           // --json prints an object on failure too, with the library's cause.
           {"WIRELINK_SIM_FAULT=absent horalux get 7 --json --retries 0", 2,
            "^\\{\"error\":\"reading the register failed: [^\n]*\",\"cause\":\"address-not-acknowledged\","
            "\"register\":null,\"written\":0,\"errno\":6\\}\n$",
            "^Error: reading the register failed"},
           {"horalux get 7 --json --port 2F8", 3,
            "^\\{\"error\":\"cannot open the bus on port 0x2F8: [^\n]*\",\"cause\":\"no-such-port\"", kAny},
           {"horalux get 7 --backend i2c-dev", 3, kNone,
            "^Error: cannot open the bus on I2C bus : no I2C bus given: the i2c-dev back-end needs a Linux I2C bus"},
           {"WIRELINK_BACKEND=i2c-dev WIRELINK_I2C_BUS=9998 horalux get 7", 3, kNone,
            "^Error: cannot open the bus on I2C bus 9998: /dev/i2c-9998 does not exist"},
           {"horalux get 7 --trace no/such/bus.vcd", 3, kNone,
            "^Error: cannot open the bus on port 0x378: the simulated bench cannot start: [^\n]*'no/such/bus.vcd'[^\n]*"
            "No such file or directory\n$"},
           {"WIRELINK_BACKEND=lpt9 horalux get 7 --backend sim", 0, "^0x00\n$", kNone},
           {"horalux get 7 --bus 9999", 3, kNone,
            "^Error: cannot open the bus on I2C bus 9999: /dev/i2c-9999 does not exist: no such I2C bus, or i2c-dev is "
            "not loaded \\(horalux buses lists the buses; is i2c-dev loaded \\(modprobe i2c-dev\\)\\?\\)\n$"},
       }},
  };
}

// gtest names a failing case by this.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Adds nothing to gtest's class and exists to tie the Case type to the test. There is no SetUp or
// TearDown: the folder is made and removed in the test body, where its name is a local variable,
// so nothing is carried from one case to the next through the fixture.
class CommandTable : public testing::TestWithParam<Case> {};

// Returns the file byte for byte, zero bytes included. A file that cannot be opened gives an empty
// string, the same as an empty file, so the result alone does not tell whether the shell created
// it; the exit code is checked beside it for that reason.
std::string ReadWhole(const std::filesystem::path& path) {
  std::string text;
  // The pointer lives only inside this branch, so when the open fails there is nothing to close
  // and control falls through to the empty result.
  if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
    // A piece at a time, so the length need not be known beforehand. A file of 9000 bytes arrives
    // as 4096, 4096 and 808, and the next read returns 0 and ends the loop. A read error ends it
    // in the same way, with the text collected so far.
    char buffer[4096];
    // Holds how many bytes the last read delivered. Appending exactly that many keeps zero bytes
    // and leaves out the old content behind a short last piece.
    size_t size = 0;
    while ((size = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, size);
    // The result of closing is not looked at, because the file was only read and no buffered data
    // can be lost here, unlike in WriteWhole.
    std::fclose(file);
  }
  return text;
}

// Creates the file or replaces its content. It returns void because gtest's ASSERT macros leave
// the function with a plain return, which a function with a result would not compile. Such a
// return ends this function alone: the test is marked as failed, and the caller goes on with its
// next statement.
void WriteWhole(const std::filesystem::path& path, const std::string& content) {
  // Binary mode keeps the bytes as given, and "w" cuts an existing file to nothing first. The
  // folder must already be there.
  std::FILE* file = std::fopen(path.c_str(), "wb");
  // Checked before the pointer is used, and the path is added to the message because the assertion
  // by itself would say only that a pointer was null.
  ASSERT_NE(file, nullptr) << path;
  // With an item size of 1 the result is a number of bytes and can be compared with the length
  // directly. For empty content both are 0, so the check holds and the file is still made, with no
  // bytes in it.
  ASSERT_EQ(std::fwrite(content.data(), 1, content.size(), file), content.size());
  // Small contents sit in the stdio buffer until this call, so a full disk may show itself only
  // here; the 56 bytes of a RAM image would have passed the check above without reaching the file.
  // Closing is also what makes the bytes visible to the shell that runs next.
  ASSERT_EQ(std::fclose(file), 0);
}

// True when the pattern occurs somewhere in the text, so the caller decides with anchors how
// strict it is. "for hours a value between 0 and 23" is found in the middle of a longer error
// line, while "^0x55\n$" accepts that one line and nothing more.
bool Matches(const std::string& text, const std::string& pattern) {
  // regex_match would demand that the whole text fit and would make the unanchored patterns fail.
  // The pattern is compiled on each call, and one that is malformed throws std::regex_error at
  // this point, when its step is checked, not when the table is built.
  return std::regex_search(text, std::regex(pattern, std::regex::ECMAScript));
}

// Takes one case from setup to cleanup. Failures in making the folder end the test, as nothing
// could run without it; failures in a step are only recorded, so the other steps and the removal
// of the folder still take place.
TEST_P(CommandTable, Run) {
  // A reference to the parameter gtest keeps, so the long table entry is not copied. It is const,
  // which is why the marker replacement below works on a copy of the content.
  const Case& c = GetParam();
  // mkdtemp needs the six X at the very end of the string and puts a unique ending in their place,
  // so nothing may be appended after them. TempDir() brings its own trailing separator, hence no
  // slash before the name.
  std::string pattern = testing::TempDir() + "horalux_cli_XXXXXX";
  // Rewrites the string in place, which is why data() is passed and not the read-only c_str(). The
  // folder is made with access for its owner alone; the steps that drop to an unprivileged user
  // start with `chmod 777 .` because that user could not enter it otherwise.
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  // Taken after the call above and not before, since only then does the string hold the real
  // folder name in place of the X characters.
  const std::filesystem::path dir = pattern;

  // All files are in place before the first step starts. In the cases with a known state this also
  // starts the ten seconds that the clock patterns allow.
  for (const File& file : c.files) {
    // A copy, because the table entry is const and the next two lines may replace the text.
    // Content that is no marker passes through unchanged.
    std::string content = file.content;
    // The comparison is by content, not by address, as the left side is a std::string. The state
    // is built here and not in Cases() because the table is made once for all cases: an offset
    // worked out there would let the clock run on while earlier cases run, and a late one would
    // find it well past 12:34:09.
    if (content == kKnownState) content = KnownState(false);
    // Can follow the line above without an else: a state text put in there begins with
    // "horalux-sim-state" and so does not equal this marker.
    if (content == kKnownStateSecondsFlag) content = KnownState(true);
    // The return value of WriteWhole is void, so a failed write shows as a failure of this test
    // with the path or the counts in its message, ahead of the reports of the steps that lacked
    // the file.
    WriteWhole(dir / file.name, content);
  }

  // HORALUX_PROGRAM has to be defined when this is compiled and name the built program, whose file
  // must be called horalux for the steps to find it. Only its folder is needed. The path should be
  // absolute, because each script changes into the case's folder before PATH is searched, and a
  // relative entry would then be looked up from there.
  const std::string binDir = std::filesystem::path(HORALUX_PROGRAM).parent_path().string();
  // Each step gets a shell of its own, so a working folder or variable set by one is gone in the
  // next, and only what is in the case's folder carries over. Steps that share a variable between
  // commands do it within one line, as the transfer steps do with `export`.
  for (const Step& step : c.steps) {
    // The order counts. The `cd` comes first so that the relative names state, stdout and stderr
    // fall into the case's folder. The listed variables are unset before the step's text, so
    // values from the caller's environment do not reach it while those it sets itself do. The
    // build folder is put ahead of the old PATH, so an installed horalux is not picked up. The
    // capture files are cut to nothing at each step, and the file size limit case expects exactly
    // their two names in its `ls` output.
    const std::string script = "cd '" + dir.string() + "' && export PATH='" + binDir +
                               "':\"$PATH\" WIRELINK_BACKEND=sim WIRELINK_SIM_STATE=state && "
                               "unset WIRELINK_SIM_FAULT WIRELINK_SIM_SUBADDRESS WIRELINK_SIM_PORT WIRELINK_SIM_PPM "
                               "WIRELINK_SIM_TRACE WIRELINK_SIM_DEVICES WIRELINK_DEBUG && (" +
                               step.command + ") >stdout 2>stderr </dev/null";
    // Waits until the shell has ended, then returns its wait status, not an exit code. The script
    // goes to /bin/sh, so the table has to keep to what that shell understands and not count on
    // features of bash.
    const int status = std::system(script.c_str());
    // The exit code is packed into the wait status: on Linux an exit with 2 comes back as 512,
    // which WEXITSTATUS turns into 2 again. A shell ended by a signal has no exit code and gives
    // -1, as does a std::system call that failed and returned -1. The table expects codes from 0
    // to 3, so -1 cannot pass for one of them.
    const int exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // Read only after std::system has returned and before the next step, whose redirection would
    // empty the file. Where a step sends stdout elsewhere, as with `>/dev/full`, this is empty.
    const std::string out = ReadWhole(dir / "stdout");
    // Kept apart from stdout because the table sets rules for each: an error must not show up in
    // output that a script would parse, and a report must not mix with an image sent to stdout.
    const std::string err = ReadWhole(dir / "stderr");
    // Put together before the checks and appended to all three, so whichever fails shows the
    // command with everything it printed. A wrong exit code is mostly explained by the stderr
    // text, which the comparison of two numbers would not show.
    const std::string report =
        "\n$ " + step.command + "\n-- exit " + std::to_string(exitCode) + "\n-- stdout\n" + out + "-- stderr\n" + err;
    // EXPECT and not ASSERT: with a wrong exit code the two patterns are still checked, the
    // remaining steps run, and the folder is removed at the end.
    EXPECT_EQ(exitCode, step.exitCode) << report;
    // The pattern is printed as the regular expression it is, after C++ has read its escapes, so a
    // newline in it appears as a real line break and a double backslash from the table as one.
    EXPECT_TRUE(Matches(out, step.out)) << "stdout does not match: " << step.out << report;
    // Checked even when stdout has failed already, so a message that moved from one stream to the
    // other shows up as two failures of the same step.
    EXPECT_TRUE(Matches(err, step.err)) << "stderr does not match: " << step.err << report;
  }

  // Passing an error code selects the form of remove_all that reports failures through it and does
  // not throw them. The value is not looked at: a folder that could not be cleared away says
  // nothing about horalux and must not fail the case.
  std::error_code ignored;
  // Reached after failed expectations as well, so no folder is left behind to inspect; the printed
  // report has to suffice. Symbolic links are removed themselves and not followed, which matters
  // because steps leave links such as `to-folder`, which points to the folder it is in, and `out`,
  // which points to /dev/stdout.
  std::filesystem::remove_all(dir, ignored);
}

// Makes tests named like Horalux/CommandTable.Run/fault_absent, so a filter can pick one by the
// name in the table; without the lambda gtest would number them and the names would shift with
// each row added. Cases() reads kPattern, which is defined earlier in the same source and is
// therefore initialised before anything here can ask for the table.
INSTANTIATE_TEST_SUITE_P(Horalux, CommandTable, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
