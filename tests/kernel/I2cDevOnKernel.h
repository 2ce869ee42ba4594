// The i2c-dev back-end against the real kernel: i2c-dev and i2c-stub loaded,
// with a stub chip at 0x68 on an SMBus-only adapter.
#pragma once

#include <functional>
#include <string>

namespace wirelink::vmtest {

using CheckFunction = std::function<void(bool ok, const std::string& what, const std::string& detail)>;

// Loads the two modules from /modules and runs the checks, one call of check
// each.
void I2cDevChecks(const CheckFunction& check);

}  // namespace wirelink::vmtest
