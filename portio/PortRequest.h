/*
 * The requests the PORTIO driver answers, and the rules it applies to them.
 * Pure C with no kernel headers, so that the rules build and are tested on any
 * host as well as inside the driver.
 *
 * A request carries one 12-byte packet (little-endian):
 *   offset 0, 2 bytes  port   I/O port number
 *   offset 2, 2 bytes  -      reserved
 *   offset 4, 4 bytes  value  write: the byte to write; read: the byte read
 *   offset 8, 1 byte   size   1 (the driver moves single bytes only)
 *   offset 9, 3 bytes  -      reserved
 */
#ifndef PORTIO_PORT_REQUEST_H
#define PORTIO_PORT_REQUEST_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Device type of both control codes (their upper 16 bits). */
#define PORTIO_DEVICE_TYPE 0x8010u

/* CTL_CODE(PORTIO_DEVICE_TYPE, 0x812 / 0x813, METHOD_BUFFERED, FILE_ANY_ACCESS) */
#define PORTIO_IOCTL_WRITE_BYTE 0x80102048u
#define PORTIO_IOCTL_READ_BYTE 0x8010204Cu

#define PORTIO_REQUEST_BYTES 12u

typedef struct PortioRequest {
  uint16_t port;
  uint16_t reserved0;
  uint32_t value;
  uint8_t size;
  uint8_t reserved1[3];
} PortioRequest;

typedef char PortioRequestIsTwelveBytes[sizeof(PortioRequest) == PORTIO_REQUEST_BYTES ? 1 : -1];

/* How a request ends; the kernel side turns these into NTSTATUS values. */
typedef enum PortioOutcome {
  PORTIO_DONE = 0,        /* STATUS_SUCCESS */
  PORTIO_UNKNOWN_REQUEST, /* STATUS_INVALID_DEVICE_REQUEST: not one of the two codes */
  PORTIO_SHORT_BUFFER,    /* STATUS_BUFFER_TOO_SMALL: packet or answer buffer under 12 bytes */
  PORTIO_BAD_SIZE,        /* STATUS_INVALID_PARAMETER: size other than 1 */
  PORTIO_PORT_REFUSED     /* STATUS_ACCESS_DENIED: not a register of a parallel port */
} PortioOutcome;

/* The port access of the build: real I/O instructions, or the in-memory bench. */
typedef struct PortioPorts {
  uint8_t (*read)(uint16_t port);
  void (*write)(uint16_t port, uint8_t value);
} PortioPorts;

/* Only the three registers (base + 0..2) of the parallel ports at 0x378, 0x278
 * and 0x3BC are served: a driver that let any program reach any I/O port
 * would open the whole machine. */
int PortioPortAllowed(uint16_t port);

/* Serves one request. buffer is the system buffer of a buffered request: the
 * packet on input and, for a read, the answer on output. *returned is the
 * number of bytes handed back (12 for a read, else 0). */
PortioOutcome PortioServe(const PortioPorts* ports, uint32_t code, void* buffer, uint32_t inputBytes,
                          uint32_t outputBytes, uint32_t* returned);

/* The port access of this build, made ready for use; the driver calls it once
 * when it loads. */
const PortioPorts* PortioStartPorts(void);

#ifdef __cplusplus
}
#endif

#endif /* PORTIO_PORT_REQUEST_H */
