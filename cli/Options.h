// The parts every horalux command shares: exit codes, the common options,
// number parsing with end and range checks, error output and the
// confirmation asked before a write.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ChipLink.h"
#include "LinkOptions.h"
#include "HoraluxHardware.h"

namespace horalux {

enum ExitCode {
  kExitOk = 0,
  kExitUsage = 1,  // usage error or bad input (arguments, files, standard output that cannot be written)
  kExitBus = 2,    // the bus or the device failed
  kExitPort = 3,   // the port or the library could not be opened
};

// The options every command takes, with the program's defaults.
struct CommonOptions {
  uint32_t portBase = HORALUX_PORT_BASE_DEFAULT;
  bool portChosen = false;                         // --port was given
  std::string backend;                             // --backend; empty: WIRELINK_BACKEND or the default
  std::string i2cBus;                              // --bus: a kernel I2C bus (number or path) instead of the port
  std::string trace;                               // --trace: the simulated bench's VCD trace
  int sub = 0;                                     // device sub-address 0..HORALUX_SUB_ADDRESS_LAST
  int retries = chipops::kDefaultRetries;          // read attempts after the first
  int readDelayMs = chipops::kDefaultReadDelayMs;  // pause after each failed read attempt
  bool verbose = false;                            // --verbose: the attempts of each read on stderr
};

// Arguments of a command after the common options were taken out.
using Arguments = std::vector<std::string>;

enum class NumberResult { kOk, kNotNumber, kOutOfRange };

// The whole text must be a number: decimal, or hexadecimal after "0x"/"0X".
// No sign, no blanks.
NumberResult ParseNumber(const std::string& text, unsigned long low, unsigned long high, unsigned long& value);

// The whole text must be a hexadecimal number, with or without "0x".
NumberResult ParseHexNumber(const std::string& text, unsigned long low, unsigned long high, unsigned long& value);

// A register address (0 to HORALUX_REGISTER_COUNT - 1) or a byte value 0-255
// from the command line. kExitOk,
// or kExitUsage after a targeted message.
int ParseRegister(const std::string& text, int& reg);
int ParseByte(const std::string& text, uint8_t& value);

// What the connection opens on: the user's choices, completed from the
// WIRELINK_* variables as the library reads them.
discovery::LinkOptions LinkOf(const CommonOptions& options);

// Prints "Error: " and the formatted text and a newline on stderr, its
// control characters shown escaped (chipops::ShownText), as paths and names
// from outside reach it; returns code. With JSON errors on, a failure that is no usage error also prints
// one object on stdout:
// {"error": TEXT, "cause": NAME, "register": N, "written": N, "errno": N},
// the last four from the failure noted since the last Fail (null without).
int Fail(int code, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Flushes standard output. False when a write to it has failed, now or
// earlier; the cause of the first failure is kept for FinishOutput. Every
// flush of stdout goes through here, as stdio forgets a failed write's cause
// once it has dropped the bytes.
bool FlushOutput();

// The end of every run: standard output flushed and closed. When any write to
// it failed, says so on stderr ("Error: cannot write to standard output:
// CAUSE") and turns a success into kExitUsage; code otherwise.
int FinishOutput(int code);

// Whether Fail also prints its object on stdout (commands with --json).
void JsonErrors(bool on);
// The library's failure that the next Fail reports.
void NoteLibraryFailure(const WirelinkFailure& failure);

// "--name=value" gives value and true; "--name" alone takes the next argument
// (false when there is none). index moves past what was taken.
bool TakeValue(const Arguments& args, size_t& index, const std::string& name, std::string& value);

// True when args[index] is "--name" or starts with "--name=".
bool IsOption(const std::string& arg, const std::string& name);

// A write that may destroy data states what it will do and asks on the
// terminal, unless assumeYes. Returns kExitOk to go ahead; otherwise the
// refusal has been reported and the code to exit with is returned.
int ConfirmWrite(const std::string& statement, bool assumeYes);
// The same for any action that can disturb a device: verb ("scan") names it
// in the hint at -y, undone ("nothing probed") says what a refusal leaves.
int Confirm(const std::string& statement, bool assumeYes, const char* verb, const char* undone);

// "port 0x378", or "I2C bus 1" with --bus
std::string BusText(const CommonOptions& options);

// "the device at 0xD0 on port 0x378"
std::string DeviceText(const CommonOptions& options);

uint8_t BusAddress(int sub);

// Where the chip is, as the first key of a JSON object: "port":"378" (hex,
// as --port takes it), or "bus":"1" with --bus.
std::string BusJson(const CommonOptions& options);

}  // namespace horalux
