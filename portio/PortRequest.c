/*
 * Checks one port request and carries it out through the access table it is given. Code, buffer
 * lengths, size and port are tested in that order; the first failure decides the outcome, and no
 * port is touched before all have passed.
 */
#include "PortRequest.h"

#include "HoraluxHardware.h"

static const uint16_t kParallelBases[] = HORALUX_PORT_BASES;
static const uint16_t kRegistersPerPort = HORALUX_PORT_REGISTERS; /* data, status, control */

int PortioPortAllowed(uint16_t port) {
  unsigned i;
  for (i = 0; i < sizeof kParallelBases / sizeof kParallelBases[0]; ++i) {
    if (port >= kParallelBases[i] && port < kParallelBases[i] + kRegistersPerPort) {
      return 1;
    }
  }
  return 0;
}

PortioOutcome PortioServe(const PortioPorts* ports, uint32_t code, void* buffer, uint32_t inputBytes,
                          uint32_t outputBytes, uint32_t* returned) {
  PortioRequest* request = (PortioRequest*)buffer;
  *returned = 0;
  if (code != PORTIO_IOCTL_WRITE_BYTE && code != PORTIO_IOCTL_READ_BYTE) {
    return PORTIO_UNKNOWN_REQUEST;
  }
  if (buffer == 0 || inputBytes < PORTIO_REQUEST_BYTES) {
    return PORTIO_SHORT_BUFFER;
  }
  /* A write hands nothing back, so only a read needs room for the answer. */
  if (code == PORTIO_IOCTL_READ_BYTE && outputBytes < PORTIO_REQUEST_BYTES) {
    return PORTIO_SHORT_BUFFER;
  }
  if (request->size != 1) {
    return PORTIO_BAD_SIZE;
  }
  if (!PortioPortAllowed(request->port)) {
    return PORTIO_PORT_REFUSED;
  }
  if (code == PORTIO_IOCTL_WRITE_BYTE) {
    ports->write(request->port, (uint8_t)(request->value & 0xFFu));
    return PORTIO_DONE;
  }
  /* The answer goes into the packet that came in; its other fields return unchanged. */
  request->value = ports->read(request->port);
  *returned = PORTIO_REQUEST_BYTES;
  return PORTIO_DONE;
}
