/*
 * What each result code of wirelink.h means, as a text for the user: the
 * one list that horalux's messages and the README's table follow; and the
 * causes of a failed transfer that the library's debug log names. A header
 * of its own, inline only, so the library keeps its eight exports.
 */
#ifndef WIRELINK_RESULTS_H
#define WIRELINK_RESULTS_H

#include <stdint.h>
#include <string.h>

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

/*
 * Why a transfer failed. The library keeps the cause inside: every cause
 * gives WIRELINK_NO_ACK at the exports, and with WIRELINK_DEBUG=1 the failed
 * call's line names it by its token in brackets, e.g.
 *
 *   wirelink: ReadBuffer at sub-address 0, register 0x00 failed [bus-held-low]: SDA stayed low ...
 *
 * so a program that runs a call with that log captured learns the cause
 * (WirelinkCauseInLog) without an export of its own.
 */
enum WirelinkCause {
  WIRELINK_CAUSE_NONE = 0,
  /* Nobody acknowledged the address byte: no device at that address. */
  WIRELINK_CAUSE_ADDRESS_NOT_ACKNOWLEDGED,
  /* The device took its address but refused a later byte. */
  WIRELINK_CAUSE_DATA_NOT_ACKNOWLEDGED,
  /* SDA stayed low through nine clearing clocks before a START. */
  WIRELINK_CAUSE_BUS_HELD_LOW,
  /* A port register could not be read or written. */
  WIRELINK_CAUSE_PORT_REQUEST_FAILED,
  /* The kernel's I2C driver refused the transfer (i2c-dev; its error is
   * logged where it happens). */
  WIRELINK_CAUSE_KERNEL_REFUSED
};

static inline const char* WirelinkCauseToken(enum WirelinkCause cause) {
  switch (cause) {
    case WIRELINK_CAUSE_NONE:
      return "none";
    case WIRELINK_CAUSE_ADDRESS_NOT_ACKNOWLEDGED:
      return "address-not-acknowledged";
    case WIRELINK_CAUSE_DATA_NOT_ACKNOWLEDGED:
      return "data-not-acknowledged";
    case WIRELINK_CAUSE_BUS_HELD_LOW:
      return "bus-held-low";
    case WIRELINK_CAUSE_PORT_REQUEST_FAILED:
      return "port-request-failed";
    case WIRELINK_CAUSE_KERNEL_REFUSED:
      return "kernel-refused";
  }
  return "unknown";
}

static inline const char* WirelinkCauseText(enum WirelinkCause cause) {
  switch (cause) {
    case WIRELINK_CAUSE_NONE:
      return "the transfer went through";
    case WIRELINK_CAUSE_ADDRESS_NOT_ACKNOWLEDGED:
      return "nobody acknowledged the address byte: no device answers at that address";
    case WIRELINK_CAUSE_DATA_NOT_ACKNOWLEDGED:
      return "the device acknowledged its address but refused a byte after it";
    case WIRELINK_CAUSE_BUS_HELD_LOW:
      return "SDA stayed low through nine clearing clocks: a device holds the bus (stuck in the middle of a byte), "
             "or the line is shorted to ground or has no pull-up";
    case WIRELINK_CAUSE_PORT_REQUEST_FAILED:
      return "a port register could not be read or written";
    case WIRELINK_CAUSE_KERNEL_REFUSED:
      return "the kernel's I2C driver refused the transfer";
  }
  return "an unknown cause";
}

/* The cause the first failed call in a captured WIRELINK_DEBUG log names, or
 * WIRELINK_CAUSE_NONE when it names none. */
static inline enum WirelinkCause WirelinkCauseInLog(const char* log) {
  const char* marker = log != NULL ? strstr(log, " failed [") : NULL;
  enum WirelinkCause cause;
  if (marker == NULL) return WIRELINK_CAUSE_NONE;
  marker += strlen(" failed [");
  for (cause = WIRELINK_CAUSE_ADDRESS_NOT_ACKNOWLEDGED; cause <= WIRELINK_CAUSE_KERNEL_REFUSED;
       cause = (enum WirelinkCause)(cause + 1)) {
    const size_t length = strlen(WirelinkCauseToken(cause));
    if (strncmp(marker, WirelinkCauseToken(cause), length) == 0 && marker[length] == ']') return cause;
  }
  return WIRELINK_CAUSE_NONE;
}

#endif /* WIRELINK_RESULTS_H */
