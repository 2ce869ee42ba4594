// horalux buses: what it prints for the buses it found, apart from the
// system's sysfs, so that tests give buses of their own.
#pragma once

#include <string>
#include <vector>

#include "I2cBuses.h"

namespace horalux {

// The table (a header line, then a line a bus) or the one JSON object.
std::string BusesOutput(const std::vector<discovery::I2cBus>& buses, bool json);

// The buses files show, printed on stdout: kExitOk; or, with none, the
// reason on stderr (and the empty list on stdout with json) and kExitPort.
int ListBuses(discovery::KernelFiles& files, bool json);

}  // namespace horalux
