// The parallel ports the port back-end in force can reach, for front ends to
// offer: the kernel's parport devices (ppdev; found by discovery's scan, the
// one the ppdev back-end opens them through), the three legacy bases
// (/dev/port), or the simulated bench's ports as its variables set them. The
// back-ends' names are discovery's (Backends.h).
// Read from the system only through the two callbacks, so that tests give
// their own files and variables.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "LinkOptions.h"

namespace chipops {

struct PortInfo {
  uint16_t base = 0;
  std::string device;  // "/dev/parport0", "/dev/port", "simulated bench"
  std::string modes;   // the kernel's list ("PCSPP,TRISTATE,EPP"), or empty
  std::string holder;  // who has claimed it now ("none", "lp"), or empty when unknown
};

struct SystemView {
  // A variable's value; empty when unset.
  std::function<std::string(const std::string& name)> variable;
  // Names in a folder (no "." or ".."); empty when it cannot be read.
  std::function<std::vector<std::string>(const std::string& path)> listFolder;
  // A whole file's text; false when it cannot be read.
  std::function<bool(const std::string& path, std::string& text)> readFile;
};

// The real environment and file system.
SystemView HostSystem();

// The system as a connection's options see it: the back-end and the bench's
// settings they choose stand in place of the environment's variables.
SystemView ChosenSystem(const SystemView& system, const discovery::LinkOptions& options);

// The ports: the kernel's in the order of their names, otherwise the legacy
// bases first in the order the tools offer them (378, 3BC, 278). The i2c-dev
// back-end and unknown back-ends reach no parallel port: empty.
// Only bases the back-end would open are listed (none outside
// HORALUX_PORT_BASE_FIRST-LAST). The second form also tells why a back-end
// opens none when its settings are malformed (the bench's WIRELINK_SIM_PORT);
// problem is empty otherwise.
std::vector<PortInfo> ListPorts(const SystemView& system);
std::vector<PortInfo> ListPorts(const SystemView& system, std::string& problem);

// A base as front ends show and store it: upper-case hexadecimal without
// prefix ("378", "E010").
std::string PortText(uint16_t base);

}  // namespace chipops
