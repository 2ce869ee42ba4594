// SPDX-License-Identifier: MIT
// What a connection is opened on: the bit-bang engine on the parallel port at
// the options' base, through the back-end they choose, or on Linux with the
// i2c-dev back-end the kernel's I2C bus they name.
#pragma once

#include <cstdint>
#include <memory>

#include "BusConnection.h"
#include "LinkOptions.h"

namespace wirelink {

// 0 with the connection in connection, or the open's failure code (-1, -3)
// with connection null and the cause noted; a half-opened connection is
// released here. Options that contradict each other are refused (-3) before
// anything is opened.
int32_t OpenConnection(const discovery::LinkOptions& options, std::unique_ptr<BusConnection>& connection);

}  // namespace wirelink
