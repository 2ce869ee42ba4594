// SPDX-License-Identifier: MIT
// Why the bus did not open, as a person reads it: the library's own text,
// then what only a front end knows (the ports the kernel has, the bench's
// ports, what to do about a refused permission). The environment plays no
// part: the options say which back-end and which bench.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "FakeSystem.h"
#include "OpenFailure.h"
#include "wirelink.h"

namespace {

using chipops::testing::FakeSystem;

const std::string kProc = "/proc/sys/dev/parport/";

WirelinkFailure Failure(WirelinkCause cause, const char* text) {
  WirelinkFailure failure{};
  failure.size = sizeof failure;
  failure.cause = cause;
  failure.result = WIRELINK_PORT_UNAVAILABLE;
  std::snprintf(failure.text, sizeof failure.text, "%s", text);
  return failure;
}

TEST(OpenFailure, TheLibrarysCauseWithTheHintOnlyAFrontEndCanAdd) {
  const struct {
    const char* backend;
    std::map<std::string, std::string> sim;
    std::map<std::string, std::string> proc;
    WirelinkCause cause;
    const char* libraryText;
    std::string text;
  } cases[] = {
      {"",
       {},
       {},
       WIRELINK_CAUSE_NO_SUCH_PORT,
       "no parallel port at 0x378",
       "no parallel port at 0x378 (the kernel lists no parallel port)"},
      {"ppdev",
       {},
       {{kProc + "parport0/base-addr", "632\t0\n"}, {kProc + "parport1/base-addr", "57360\t0\n"}},
       WIRELINK_CAUSE_NO_SUCH_PORT,
       "no parallel port at 0x378",
       "no parallel port at 0x378 (the kernel has parport0 at 0x278 and parport1 at 0xE010)"},
      {"sim",
       {{"WIRELINK_SIM_PORT", "E010"}},
       {},
       WIRELINK_CAUSE_NO_SUCH_PORT,
       "the simulated bench has no port at 0x100",
       "the simulated bench has no port at 0x100 (it has 0x378, 0x3BC, 0x278 and 0xE010)"},
      {"ppdev",
       {},
       {},
       WIRELINK_CAUSE_NO_PERMISSION,
       "no permission to open /dev/parport0",
       "no permission to open /dev/parport0 (add the user to group lp and log in again)"},
      {"devport",
       {},
       {},
       WIRELINK_CAUSE_NO_PERMISSION,
       "cannot open /dev/port: Permission denied",
       "cannot open /dev/port: Permission denied (raw port access needs root (or the capability CAP_SYS_RAWIO))"},
      {"i2c-dev",
       {},
       {},
       WIRELINK_CAUSE_NO_PERMISSION,
       "no permission to open /dev/i2c-1",
       "no permission to open /dev/i2c-1 (add the user to group i2c and log in again)"},
      // What the library says in full needs nothing added.
      {"ppdev", {}, {}, WIRELINK_CAUSE_PORT_BUSY, "/dev/parport0 is in use by lp", "/dev/parport0 is in use by lp"},
      {"sim",
       {},
       {},
       WIRELINK_CAUSE_BAD_OPTION,
       "the simulated bench cannot start: WIRELINK_SIM_FAULT: x",
       "the simulated bench cannot start: WIRELINK_SIM_FAULT: x"},
      // A library that gave no text: what the cause means.
      {"ppdev", {}, {}, WIRELINK_CAUSE_PORT_BUSY, "", "the port or device is held by another process or driver"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    FakeSystem system;
    for (const auto& [path, text] : c.proc) system.proc.files[path] = text;
    discovery::LinkOptions options;
    options.backend = c.backend;
    options.sim = c.sim;
    if (options.backend == "i2c-dev") options.i2cBus = "1";
    EXPECT_EQ(chipops::OpenFailureText(system.View(), options, Failure(c.cause, c.libraryText)), c.text);
  }
}

TEST(OpenFailure, PlaceTextNamesThePortOrTheBus) {
  discovery::LinkOptions options;
  options.portBase = 0xE010;
  EXPECT_EQ(chipops::PlaceText(options), "port 0xE010");
  options.i2cBus = "/dev/i2c-3";
  EXPECT_EQ(chipops::PlaceText(options), "I2C bus /dev/i2c-3");
}

}  // namespace
