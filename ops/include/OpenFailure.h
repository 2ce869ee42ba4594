// SPDX-License-Identifier: MIT
// Why the bus did not open, for a person: the cause the library gave, then
// what only a front end can add, as a hint: which parallel ports this
// machine has, which I2C buses, what the user may do about a refused
// permission. Nothing is opened, created or changed: the hints only read the
// kernel's lists.
#pragma once

#include <cstdint>
#include <string>

#include "LinkOptions.h"
#include "PortList.h"
#include "wirelink.h"

namespace chipops {

// "no parallel port at 0x378 in /proc/sys/dev/parport (the kernel has
// parport0 at 0x278)": failure's text, with a hint after it where one helps.
std::string OpenFailureText(const SystemView& system, const discovery::LinkOptions& options,
                            const WirelinkFailure& failure);

// The same on the real system.
std::string OpenFailureText(const discovery::LinkOptions& options, const WirelinkFailure& failure);

// Where the options open, for messages: "port 0x378", "I2C bus 1".
std::string PlaceText(const discovery::LinkOptions& options);

}  // namespace chipops
