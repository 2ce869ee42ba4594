// SPDX-License-Identifier: MIT
// Descriptors 0, 1 and 2 are standard input, output and error. A process
// started with one of them closed hands that number to the next file it
// opens, and from then on whatever it prints lands in that file: in a trace,
// in a saved image, or as traffic on a bus device. Every file and device our
// code opens therefore goes through here, and the programs fill the closed
// ones with /dev/null before they open anything.
#pragma once

#include <sys/types.h>

namespace safefile {

// open(2), except that the result is never 0, 1 or 2: such a descriptor is
// moved above the standard three, keeping its close-on-exec flag, and the low
// number closed again. -1 with errno when the open or the move failed (then
// nothing stays open).
int OpenAboveStandard(const char* path, int flags, mode_t mode = 0);

// fd itself when it is above 2; otherwise a duplicate above the standard
// three, with fd closed. -1 with errno when no duplicate could be made (fd is
// closed then too). For descriptors that come from calls other than open(2).
int KeepAboveStandard(int fd);

// Opens /dev/null on each of 0, 1 and 2 that is closed, so that nothing
// opened later can take their place. For a program's first lines. False with
// errno when one of them could not be filled.
bool FillClosedStandardDescriptors();

}  // namespace safefile
