// The horalux commands, one file each. Every command gets the common options
// and its own arguments, prints its results on stdout and its errors on
// stderr, and returns the exit code.
#pragma once

#include <cstdio>
#include <string>

#include "Options.h"

namespace horalux {

struct Command {
  const char* name;
  const char* synopsis;  // one line for the overview
  const char* help;      // the command's own --help text
  int (*run)(const CommonOptions& options, const Arguments& args);
};

int RunDetect(const CommonOptions& options, const Arguments& args);
int RunDump(const CommonOptions& options, const Arguments& args);
int RunGet(const CommonOptions& options, const Arguments& args);
int RunSet(const CommonOptions& options, const Arguments& args);
int RunClock(const CommonOptions& options, const Arguments& args);
int RunRam(const CommonOptions& options, const Arguments& args);
int RunSelftest(const CommonOptions& options, const Arguments& args);
int RunPorts(const CommonOptions& options, const Arguments& args);
int RunBuses(const CommonOptions& options, const Arguments& args);
int RunRead(const CommonOptions& options, const Arguments& args);
int RunWrite(const CommonOptions& options, const Arguments& args);
int RunScan(const CommonOptions& options, const Arguments& args);
int RunTransfer(const CommonOptions& options, const Arguments& args);

extern const char kDetectHelp[];
extern const char kDumpHelp[];
extern const char kGetHelp[];
extern const char kSetHelp[];
extern const char kClockHelp[];
extern const char kRamHelp[];
extern const char kSelftestHelp[];
extern const char kPortsHelp[];
extern const char kBusesHelp[];
extern const char kReadHelp[];
extern const char kWriteHelp[];
extern const char kScanHelp[];
extern const char kTransferHelp[];

// The common options' part of every help text, with the defaults and
// ranges filled in.
void PrintCommonHelp(std::FILE* to);

// A help text or synopsis with the chip's ranges filled in from the hardware
// header: @SUBS@ (the sub-addresses), @ADDRESSES@ (their bus addresses),
// @REGISTERS@, @LAST_REGISTER@, @COUNTS@ (how many registers one read may
// take), @WRITABLE@ (the registers below the read-only ones), @READ_ONLY@,
// @RAM@ and @RAM_SIZE@; and from the operations' rules of raw I2C:
// @I2C_ADDRESSES@ (those a scan or transfer reaches), @I2C_FORCED@ (the
// reserved ones -f adds), @MESSAGE_LENGTH@ and @MESSAGES@ (the most bytes in
// a message and messages in a transfer), @QUICK_PROBES@ and
// @READ_PROBES@ (where a scan makes which probe). No text spells a range of its own.
std::string WithRanges(const char* text);

// Prints a command's help (its text, then the common options) on stdout.
int PrintCommandHelp(const char* help);

// Reports an argument the command does not take; returns kExitUsage.
int UnknownArgument(const char* command, const std::string& arg);

// The arguments of a command whose one option of its own is --json: true,
// with json set when it was given, to go on; false, with the exit code, when
// they asked for the help (printed) or hold anything else (reported).
bool TakeJsonOnly(const char* command, const char* help, const Arguments& args, bool& json, int& exitCode);

}  // namespace horalux
