/*
 * What each result code of wirelink.h means, as a text for the user: the
 * one list that horalux's messages and the README's table follow. A header
 * of its own, inline only, so the library keeps its eight exports.
 */
#ifndef WIRELINK_RESULTS_H
#define WIRELINK_RESULTS_H

#include <stdint.h>

#include "wirelink.h"

static inline const char* WirelinkResultText(int32_t code) {
  switch (code) {
    case WIRELINK_SUCCESS:
      return "the call succeeded";
    case WIRELINK_NO_ACK:
      return "the device did not acknowledge a byte, SDA stayed low through nine clearing clocks (the bus is held), "
             "a port register could not be read or written, or (at Initialize) no fine monotonic clock";
    case WIRELINK_PORT_NOT_OPEN:
      return "a register access on a port that is not open";
    case WIRELINK_PORT_UNAVAILABLE:
      return "the port or bus could not be opened: no port at that address or no such I2C bus, no access to its "
             "device, or a bad WIRELINK_BACKEND, WIRELINK_I2C_BUS or WIRELINK_SIM_* setting";
    case WIRELINK_BAD_ARGUMENT:
      return "a bad argument: a null, closed or foreign handle, a port base outside 0x100-0xFFFD, or a null pointer "
             "where data is needed";
    default:
      return "an unknown result code";
  }
}

#endif /* WIRELINK_RESULTS_H */
