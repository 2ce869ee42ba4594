// What Initialize opens: the bit-bang engine on the parallel port at base, or
// on Linux with WIRELINK_BACKEND=i2c-dev the kernel's I2C bus named by
// WIRELINK_I2C_BUS (the base then names no port).
#pragma once

#include <cstdint>
#include <memory>

#include "BusConnection.h"

namespace wirelink {

// 0 with the connection in connection, or the open's failure code (-1, -3)
// with connection null; a half-opened connection is released here.
int32_t OpenConnection(uint16_t base, std::unique_ptr<BusConnection>& connection);

}  // namespace wirelink
