/*
 * What each result code and each cause of wirelink.h means, as a text for
 * the user: the one list that the front ends' messages and the README's
 * table follow. Inline only: nothing here is an export.
 */
#ifndef WIRELINK_RESULTS_H
#define WIRELINK_RESULTS_H

#include <stdint.h>
#include <errno.h>

#include "wirelink.h"

static inline const char* WirelinkResultText(int32_t code) {
  switch (code) {
    case WIRELINK_SUCCESS:
      return "the call succeeded";
    case WIRELINK_NO_ACK:
      return "the transfer failed (the device did not acknowledge, the bus is held, or a port request failed)";
    case WIRELINK_PORT_NOT_OPEN:
      return "a register access on a port that is not open";
    case WIRELINK_PORT_UNAVAILABLE:
      return "the port or bus could not be opened";
    case WIRELINK_BAD_ARGUMENT:
      return "a bad argument: a null, closed or foreign handle, a port base outside 0x100-0xFFFD, or a null pointer "
             "where data is needed";
    default:
      return "an unknown result code";
  }
}

/* Each cause's name, for programs that print or log it ("bus-held-low"). */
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
    case WIRELINK_CAUSE_STATE_NOT_SAVED:
      return "state-not-saved";
    case WIRELINK_CAUSE_NO_SUCH_PORT:
      return "no-such-port";
    case WIRELINK_CAUSE_NO_PERMISSION:
      return "no-permission";
    case WIRELINK_CAUSE_PORT_BUSY:
      return "port-busy";
    case WIRELINK_CAUSE_NOT_AN_I2C_BUS:
      return "not-an-i2c-bus";
    case WIRELINK_CAUSE_NO_FINE_CLOCK:
      return "no-fine-clock";
    case WIRELINK_CAUSE_BAD_OPTION:
      return "bad-option";
    case WIRELINK_CAUSE_BAD_ARGUMENT:
      return "bad-argument";
    case WIRELINK_CAUSE_OPEN_FAILED:
      return "open-failed";
    case WIRELINK_CAUSE_INTERNAL:
      return "internal";
    case WIRELINK_CAUSE_NOT_SUPPORTED:
      return "not-supported";
  }
  return "unknown";
}

/* What a cause means in general; the library's WirelinkFailure.text says
 * what happened in the call itself. */
static inline const char* WirelinkCauseText(enum WirelinkCause cause) {
  switch (cause) {
    case WIRELINK_CAUSE_NONE:
      return "the call went through";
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
    case WIRELINK_CAUSE_STATE_NOT_SAVED:
      return "the simulated bench could not save the chip's state";
    case WIRELINK_CAUSE_NO_SUCH_PORT:
      return "no such port or bus";
    case WIRELINK_CAUSE_NO_PERMISSION:
      return "no permission to use the port's or bus's device";
    case WIRELINK_CAUSE_PORT_BUSY:
      return "the port or device is held by another process or driver";
    case WIRELINK_CAUSE_NOT_AN_I2C_BUS:
      return "not an I2C bus the chip can be reached on";
    case WIRELINK_CAUSE_NO_FINE_CLOCK:
      return "no monotonic clock of 1 us or finer to time the bus with";
    case WIRELINK_CAUSE_BAD_OPTION:
      return "an option the library cannot use";
    case WIRELINK_CAUSE_BAD_ARGUMENT:
      return "a bad argument: a null, closed or foreign handle, a port base outside 0x100-0xFFFD, or a null pointer";
    case WIRELINK_CAUSE_OPEN_FAILED:
      return "the port or bus could not be opened";
    case WIRELINK_CAUSE_INTERNAL:
      return "the library ran out of memory";
    case WIRELINK_CAUSE_NOT_SUPPORTED:
      return "the adapter cannot make this transfer (an SMBus-only bus makes only the SMBus calls' shapes); nothing "
             "was sent";
  }
  return "an unknown cause";
}

/* The errno a cause stands for where the system gave none, as the kernel's
 * I2C drivers use them: ENXIO for an address nobody acknowledged, EIO for a
 * refused data byte, ETIMEDOUT for a held bus, EBUSY for a port in use,
 * EOPNOTSUPP for a transfer the adapter cannot make. */
static inline int WirelinkCauseErrno(enum WirelinkCause cause) {
  switch (cause) {
    case WIRELINK_CAUSE_NONE:
      return 0;
    case WIRELINK_CAUSE_ADDRESS_NOT_ACKNOWLEDGED:
      return ENXIO;
    case WIRELINK_CAUSE_DATA_NOT_ACKNOWLEDGED:
    case WIRELINK_CAUSE_PORT_REQUEST_FAILED:
    case WIRELINK_CAUSE_KERNEL_REFUSED:
    case WIRELINK_CAUSE_STATE_NOT_SAVED:
    case WIRELINK_CAUSE_OPEN_FAILED:
      return EIO;
    case WIRELINK_CAUSE_BUS_HELD_LOW:
      return ETIMEDOUT;
    case WIRELINK_CAUSE_NO_SUCH_PORT:
      return ENODEV;
    case WIRELINK_CAUSE_NO_PERMISSION:
      return EACCES;
    case WIRELINK_CAUSE_PORT_BUSY:
      return EBUSY;
    case WIRELINK_CAUSE_NOT_AN_I2C_BUS:
      return ENOTTY;
    case WIRELINK_CAUSE_NO_FINE_CLOCK:
      return ENOTSUP;
    case WIRELINK_CAUSE_BAD_OPTION:
    case WIRELINK_CAUSE_BAD_ARGUMENT:
      return EINVAL;
    case WIRELINK_CAUSE_INTERNAL:
      return ENOMEM;
    case WIRELINK_CAUSE_NOT_SUPPORTED:
      return EOPNOTSUPP;
  }
  return EIO;
}

/* The errno of a failed call: the system's own where it gave one, else the
 * one its cause stands for (0 for no cause). */
static inline int WirelinkFailureErrno(const struct WirelinkFailure* failure) {
  if (failure->systemError != 0) return failure->systemError;
  return WirelinkCauseErrno((enum WirelinkCause)failure->cause);
}

#endif /* WIRELINK_RESULTS_H */
