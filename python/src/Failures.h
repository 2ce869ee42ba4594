// The failures the module raises, as C++ exceptions that carry no Python
// object, so they may be thrown with the GIL released. Module.cpp turns them
// into horalux.BusError, horalux.PortError and horalux.Error.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace horaluxpy {

// A transfer failed: code is the library's result.
struct BusFailure : std::runtime_error {
  BusFailure(const std::string& message, int32_t code, int written = 0)
      : std::runtime_error(message), code(code), written(written) {}
  int32_t code;
  int written;  // bytes of a write that the chip took before it failed
};

// The port or bus could not be opened.
struct PortFailure : std::runtime_error {
  PortFailure(const std::string& message, int32_t code) : std::runtime_error(message), code(code) {}
  int32_t code;
};

// Any other failure of the package's own (a closed chip).
struct ChipFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// An argument out of range, found before anything is sent (ValueError).
struct ArgumentFailure : std::invalid_argument {
  using std::invalid_argument::invalid_argument;
};

}  // namespace horaluxpy
