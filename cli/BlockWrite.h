// Writing a run of registers the way the field's raw tools do: the bytes go
// to the library in one call (it sends them in groups), then the run is read
// back and compared, so that a write is only ever reported once it landed.
#pragma once

#include <cstdint>

#include "Bus.h"

namespace horalux {

// Writes count bytes from first on and verifies them. kExitOk after a match;
// otherwise kExitBus after a message that names what (e.g. "the RAM"), how
// many bytes the device acknowledged, and the first register that differs.
int WriteAndVerify(Bus& bus, const char* what, int first, const uint8_t* bytes, uint32_t count);

// Reports the first difference between expected and actual (count bytes from
// register first on) and how many differ: kExitOk when none, else kExitBus.
// expectedName names the expected side ("wrote", "file").
int CompareRegisters(const char* what, int first, const uint8_t* expected, const uint8_t* actual, uint32_t count,
                     const char* expectedName);

}  // namespace horalux
