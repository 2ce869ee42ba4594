// The failures the module raises, as C++ exceptions that carry no Python
// object, so they may be thrown with the GIL released. Module.cpp turns them
// into horalux.BusError, horalux.PortError and horalux.Error.
#pragma once

#include <cerrno>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "wirelink_results.h"

namespace horaluxpy {

// Why the library said a call failed, as the Python errors carry it.
struct Cause {
  int32_t code = WIRELINK_SUCCESS;   // the library's result
  std::optional<std::string> token;  // "data-not-acknowledged"; none when the chip answered
  int errorNumber = EIO;             // as the kernel's I2C drivers give it for the same
  std::optional<int> reg;            // the register whose byte failed
  std::optional<int> address;        // the device's 7-bit address, when a transfer was made
  std::optional<int> message;        // a transfer's failing message, 1-based, when the library knows it

  static Cause Of(int32_t code, const WirelinkFailure& failure) {
    const WirelinkCause cause = static_cast<WirelinkCause>(failure.cause);
    Cause made;
    made.code = code;
    made.token = WirelinkCauseToken(cause);
    const int number = WirelinkFailureErrno(&failure);
    made.errorNumber = number != 0 ? number : EIO;
    if (failure.reg >= 0) made.reg = failure.reg;
    if (failure.address >= 0) made.address = failure.address;
    if (failure.message > 0) made.message = static_cast<int>(failure.message);
    return made;
  }
};

// A transfer failed, or the chip reads back otherwise than written (no
// cause then, and the code is WIRELINK_SUCCESS).
struct BusFailure : std::runtime_error {
  BusFailure(const std::string& message, int32_t code, const WirelinkFailure& failure, int written = 0)
      : std::runtime_error(message), cause(Cause::Of(code, failure)), written(written) {}
  BusFailure(const std::string& message, int written) : std::runtime_error(message), written(written) {}
  Cause cause;
  int written;  // bytes of a write that the chip took before it failed
};

// The port or bus could not be opened.
struct PortFailure : std::runtime_error {
  PortFailure(const std::string& message, int32_t code, const WirelinkFailure& failure)
      : std::runtime_error(message), cause(Cause::Of(code, failure)) {}
  Cause cause;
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
