/*
 * wirelink: an I2C master on a PC parallel port.
 *
 * The adapter: data bit 0 drives SDA, data bit 1 drives SCL (open collector,
 * pull-ups), SDA is read back on status bit 7 (reads 1 while SDA is low).
 *
 * Every function is synchronous and busy-waits for the bus timing in the
 * caller's thread. No function prints, and no C++ exception ever leaves the
 * library.
 *
 * The library is safe to call from several threads: the calls on one port
 * (one handle, or several handles of one base) take turns, each holding the
 * port for its whole call; calls on different ports run side by side. A
 * handle is checked at every call: one used after UnInitialize (or a copy of
 * one), or a value that never was a handle, gives WIRELINK_BAD_ARGUMENT and
 * touches nothing. A progress callback must not call the library for its own
 * port (that call gives WIRELINK_BAD_ARGUMENT).
 *
 * Usable port bases are 0x100 to 0xFFFD: no parallel port lives below, and
 * above the last one the three registers would wrap to port 0.
 */
#ifndef WIRELINK_H
#define WIRELINK_H

#include <stddef.h> /* NULL, for a handle that is not open yet */
#include <stdint.h>

#if defined(_WIN32) && !defined(_WIN64)
#define WIRELINK_CALL __stdcall
#else
#define WIRELINK_CALL
#endif

#if defined(_WIN32)
#define WIRELINK_API
#else
#define WIRELINK_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* One bus connection; null means no connection. Not an address: a number
 * the library checks. */
typedef void* BusHandle;

/* Per-byte notification of SendBuffer/ReadBuffer: index is the 1-based
 * position of the byte just transferred, count the total of the call, user
 * the caller's value passed through. */
typedef void(WIRELINK_CALL* ProgressCallback)(uint32_t index, uint32_t count, int32_t user);

/* Result codes. Every caller compares against WIRELINK_SUCCESS. */
enum WirelinkResult {
  /* The call succeeded. */
  WIRELINK_SUCCESS = 0,
  /* A transfer: the device did not acknowledge a byte, or a port request
   * failed in the middle of it (the transfer is ended with a STOP).
   * Initialize: a port register could not be read through the port back-end,
   * or there is no monotonic clock of 1 us or finer to time the bus with. */
  WIRELINK_NO_ACK = -1,
  /* Internal only: a register access on a port that is not open. Never
   * returned by a function of this header. */
  WIRELINK_PORT_NOT_OPEN = -2,
  /* Initialize: the port back-end could not be opened (no such port, no
   * access to its device, the port in use by another process, or an unknown
   * WIRELINK_BACKEND). */
  WIRELINK_PORT_UNAVAILABLE = -3,
  /* A null, closed or foreign handle, a port base outside 0x100-0xFFFD, or a
   * null pointer argument. */
  WIRELINK_BAD_ARGUMENT = -4
};

/* Opens a connection on the parallel port at base (0x378, 0x278, 0x3BC, or
 * any base from 0x100 to 0xFFFD; only the low 16 bits count) and stores its
 * handle in *handleOut; on failure *handleOut is null. */
WIRELINK_API int32_t WIRELINK_CALL Initialize(uint32_t base, BusHandle* handleOut);

/* Closes the connection in *handleInOut and nulls the variable. Null is harmless. */
WIRELINK_API void WIRELINK_CALL UnInitialize(BusHandle* handleInOut);

/* Writes one byte at register reg of the device at sub-address sub (0..7). */
WIRELINK_API int32_t WIRELINK_CALL SendByte(BusHandle handle, int32_t sub, int32_t reg, uint32_t value);

/* Reads one byte from register reg; *valueOut is stored only on success. */
WIRELINK_API int32_t WIRELINK_CALL ReadByte(BusHandle handle, int32_t sub, int32_t reg, uint8_t* valueOut);

/* Writes the low byte of value at reg and the high byte at reg + 1. */
WIRELINK_API int32_t WIRELINK_CALL SendWord(BusHandle handle, int32_t sub, int32_t reg, uint32_t value);

/* Reads reg and reg + 1; the byte at reg is the high byte of *valueOut. */
WIRELINK_API int32_t WIRELINK_CALL ReadWord(BusHandle handle, int32_t sub, int32_t reg, uint16_t* valueOut);

/* Writes count bytes from data starting at register reg, in groups of at most
 * four bytes, each group its own transaction closed by a STOP and 10 ms. */
WIRELINK_API int32_t WIRELINK_CALL SendBuffer(BusHandle handle, int32_t sub, int32_t reg, const uint8_t* data,
                                              uint32_t count, ProgressCallback callback, int32_t user);

/* Reads count bytes starting at register reg in one transaction. On failure
 * the bytes read so far stay in buffer. */
WIRELINK_API int32_t WIRELINK_CALL ReadBuffer(BusHandle handle, int32_t sub, int32_t reg, uint8_t* buffer,
                                              uint32_t count, ProgressCallback callback, int32_t user);

/*
 * The explicit interface, beside the eight functions above (which keep
 * their behaviour exactly). A connection is opened from an options value
 * rather than the process environment, keeps the back-end it was opened
 * with, and every call can say why it failed. Handles are the same as
 * Initialize's: UnInitialize closes them, and the eight functions take them.
 *
 *   struct WirelinkOptions options;
 *   struct WirelinkFailure failure;
 *   BusHandle bus = NULL;
 *   WirelinkOptionsInit(&options);
 *   options.backend = "sim";
 *   options.portBase = 0x378;
 *   if (WirelinkOpen(&options, &bus, &failure) != WIRELINK_SUCCESS) {
 *     fprintf(stderr, "cannot open: %s\n", failure.text);
 *   }
 */

/* What a connection is opened on. Every text is copied or read during
 * WirelinkOpen only; null and "" mean "not given". */
struct WirelinkOptions {
  /* sizeof(struct WirelinkOptions) as the caller knows it: set by
   * WirelinkOptionsInit. Later versions add fields at the end only. */
  uint32_t size;
  /* "ppdev" (the default), "devport", "sim" or "i2c-dev". */
  const char* backend;
  /* The parallel port's base, 0x100-0xFFFD, for ppdev, devport and sim. */
  uint32_t portBase;
  /* i2c-dev: the bus number N (for /dev/i2c-N) or the device's path. */
  const char* i2cBus;
  /* The simulated bench (sim only), in the form of the WIRELINK_SIM_*
   * variables of the same names: sub-address 0-7, the chip's port base in
   * hexadecimal, faults, the crystal's error in ppm, the state file, the
   * trace file and its time step in ns. */
  const char* simSubAddress;
  const char* simPort;
  const char* simFault;
  const char* simPpm;
  const char* simState;
  const char* simTrace;
  const char* simTraceStepNs;
  /* The bench's other devices, in the form of WIRELINK_SIM_DEVICES: a
   * comma-separated list of "eeprom@0x50" (a 256-byte EEPROM at that 7-bit
   * address); null or "": none. Added in 1.2. */
  const char* simDevices;
};

/* Why a call failed: one value each, from the place where it happened. */
enum WirelinkCause {
  WIRELINK_CAUSE_NONE = 0,
  /* Nobody acknowledged the address byte: no device at that address. */
  WIRELINK_CAUSE_ADDRESS_NOT_ACKNOWLEDGED = 1,
  /* The device took its address but refused a later byte. */
  WIRELINK_CAUSE_DATA_NOT_ACKNOWLEDGED = 2,
  /* SDA stayed low through nine clearing clocks before a START. */
  WIRELINK_CAUSE_BUS_HELD_LOW = 3,
  /* A port register could not be read or written. */
  WIRELINK_CAUSE_PORT_REQUEST_FAILED = 4,
  /* The kernel's I2C driver refused the transfer (its errno is given). */
  WIRELINK_CAUSE_KERNEL_REFUSED = 5,
  /* The simulated bench could not save the chip's state: what the
   * transaction wrote is not kept. */
  WIRELINK_CAUSE_STATE_NOT_SAVED = 6,
  /* No parallel port at that base, or no such I2C bus. */
  WIRELINK_CAUSE_NO_SUCH_PORT = 7,
  /* The device of the port or bus may not be used by this user. */
  WIRELINK_CAUSE_NO_PERMISSION = 8,
  /* The port is held by another process or driver; on i2c-dev, the address
   * is claimed by a kernel driver. */
  WIRELINK_CAUSE_PORT_BUSY = 9,
  /* The device given as an I2C bus is none, or its adapter can make none of
   * the transfers the chip needs. */
  WIRELINK_CAUSE_NOT_AN_I2C_BUS = 10,
  /* No monotonic clock of 1 us or finer to time the bus with. */
  WIRELINK_CAUSE_NO_FINE_CLOCK = 11,
  /* An option the library cannot use: an unknown back-end, a bus text that
   * names no bus, a bench setting that is malformed or given with another
   * back-end, or choices that contradict each other. */
  WIRELINK_CAUSE_BAD_OPTION = 12,
  /* A null, closed or foreign handle, a port base outside 0x100-0xFFFD, or
   * a null pointer where data is needed. */
  WIRELINK_CAUSE_BAD_ARGUMENT = 13,
  /* The port or bus could not be opened for another reason (see errno). */
  WIRELINK_CAUSE_OPEN_FAILED = 14,
  /* The library ran out of memory or met a fault of its own. */
  WIRELINK_CAUSE_INTERNAL = 15,
  /* The adapter cannot make this transfer: an SMBus-only I2C bus offers
   * only the shapes of the SMBus calls. Nothing was sent. Added in 1.2. */
  WIRELINK_CAUSE_NOT_SUPPORTED = 16
};

/* A register or byte that does not apply is -1 / 0. */
struct WirelinkFailure {
  /* sizeof(struct WirelinkFailure) as the caller knows it: the library
   * fills only the fields that fit. Zero: nothing is filled. */
  uint32_t size;
  /* enum WirelinkCause; WIRELINK_CAUSE_NONE after a call that succeeded. */
  int32_t cause;
  /* The call's result code, as returned. */
  int32_t result;
  /* The system's errno where the system gave one, else 0. */
  int32_t systemError;
  /* The device's 7-bit address, -1 when no transfer was made. */
  int32_t address;
  /* The register whose byte failed, -1 when none. */
  int32_t reg;
  /* The 1-based position of that byte in the call, and the call's count.
   * WirelinkTransfer: in the failing message (0: its address byte), and
   * that message's length. */
  uint32_t byteIndex;
  uint32_t byteCount;
  /* A write: the bytes known to be stored, from the first register on. A
   * group whose transaction failed at its end is not counted.
   * WirelinkTransfer: the failing message's bytes acknowledged. */
  uint32_t written;
  /* One sentence for a person, NUL-terminated. */
  char text[256];
  /* WirelinkTransfer: the 1-based number of the message that failed (or
   * that was refused as a bad argument), 0 when none did, before any was
   * begun, or when the kernel's driver does not say which. Added in 1.2. */
  uint32_t message;
};

/* Fills options with the defaults (all texts null, port base 0x378) and its size. */
WIRELINK_API void WIRELINK_CALL WirelinkOptionsInit(struct WirelinkOptions* options);

/* Opens a connection as options say; *handleOut is null on failure. failure
 * may be null. Results as Initialize's: WIRELINK_PORT_UNAVAILABLE for a port
 * or bus that cannot be opened and for options the library cannot use,
 * WIRELINK_NO_ACK for a port that does not answer or no fine clock,
 * WIRELINK_BAD_ARGUMENT for a null argument or a base outside 0x100-0xFFFD. */
WIRELINK_API int32_t WIRELINK_CALL WirelinkOpen(const struct WirelinkOptions* options, BusHandle* handleOut,
                                                struct WirelinkFailure* failure);

/* SendBuffer and ReadBuffer with their cause: the same transfers, results
 * and callbacks; failure (may be null) says why one failed and, for a write,
 * how many bytes are known stored. */
WIRELINK_API int32_t WIRELINK_CALL WirelinkWrite(BusHandle handle, int32_t sub, int32_t reg, const uint8_t* data,
                                                 uint32_t count, ProgressCallback callback, int32_t user,
                                                 struct WirelinkFailure* failure);
WIRELINK_API int32_t WIRELINK_CALL WirelinkRead(BusHandle handle, int32_t sub, int32_t reg, uint8_t* buffer,
                                                uint32_t count, ProgressCallback callback, int32_t user,
                                                struct WirelinkFailure* failure);

/*
 * Generic transfers: any device on the bus, not only the clock chip. A
 * transfer is a list of messages, each a write or a read at a 7-bit address,
 * joined by repeated STARTs and closed by one STOP, the shape of Linux's
 * I2C_RDWR. The bus is timed, cleared and checked as for every other call;
 * the last byte of each read gets the master's not-acknowledge. A write of
 * no bytes sends the address alone: a probe that touches no register.
 *
 *   uint8_t reg = 0x00, bytes[8];
 *   struct WirelinkMessage messages[2] = {
 *     {0x50, 0, 1, &reg},                        write the EEPROM's word address
 *     {0x50, WIRELINK_MESSAGE_READ, 8, bytes}}; then read 8 bytes from there
 *   WirelinkTransfer(bus, messages, 2, NULL, &failure);
 */

/* A message reads (into data) rather than writes (from data). */
#define WIRELINK_MESSAGE_READ 0x0001u

/* At most this many messages in one transfer, and bytes in one message. */
#define WIRELINK_TRANSFER_MAX_MESSAGES 42u
#define WIRELINK_MESSAGE_MAX_LENGTH 8192u

struct WirelinkMessage {
  /* The device's 7-bit address, 0x00-0x7F. */
  uint16_t address;
  /* 0 for a write, WIRELINK_MESSAGE_READ for a read; no other bit is known. */
  uint16_t flags;
  /* Bytes to write or read, 0-WIRELINK_MESSAGE_MAX_LENGTH; a read needs one. */
  uint32_t length;
  /* The bytes written, or the buffer that receives those read. */
  uint8_t* data;
};

/* How a transfer is made beyond its messages. */
struct WirelinkTransferOptions {
  /* sizeof(struct WirelinkTransferOptions) as the caller knows it: set by
   * WirelinkTransferOptionsInit. Later versions add fields at the end only. */
  uint32_t size;
  /* The wait after the STOP, in microseconds, 0-1000000: 10000 by default,
   * as the chip's own calls wait. 0 waits the bus-free time alone. */
  uint32_t pauseAfterStopUs;
};

/* Fills options with the defaults and its size. */
WIRELINK_API void WIRELINK_CALL WirelinkTransferOptionsInit(struct WirelinkTransferOptions* options);

/* Sends the messages as one transfer. options may be null (the defaults),
 * failure may be null. WIRELINK_SUCCESS when every byte written was
 * acknowledged and every byte read was received; WIRELINK_NO_ACK when the
 * transfer failed (failure says which message, which byte, and why; the
 * bytes read before it stay in their buffers); WIRELINK_BAD_ARGUMENT for a
 * bad handle, a count of 0 or above WIRELINK_TRANSFER_MAX_MESSAGES, an
 * address above 0x7F, unknown flags, a length above the limit, a read of no
 * bytes or null data where bytes are needed: then nothing is sent. On an
 * SMBus-only i2c-dev bus a list that no SMBus call makes fails with
 * WIRELINK_NO_ACK, cause WIRELINK_CAUSE_NOT_SUPPORTED, and nothing sent. */
WIRELINK_API int32_t WIRELINK_CALL WirelinkTransfer(BusHandle handle, const struct WirelinkMessage* messages,
                                                    uint32_t count, const struct WirelinkTransferOptions* options,
                                                    struct WirelinkFailure* failure);

/* Types of the eight entry points, for programs that load the library at run time. */
typedef int32_t(WIRELINK_CALL* InitializeFn)(uint32_t, BusHandle*);
typedef void(WIRELINK_CALL* UnInitializeFn)(BusHandle*);
typedef int32_t(WIRELINK_CALL* SendByteFn)(BusHandle, int32_t, int32_t, uint32_t);
typedef int32_t(WIRELINK_CALL* ReadByteFn)(BusHandle, int32_t, int32_t, uint8_t*);
typedef int32_t(WIRELINK_CALL* SendWordFn)(BusHandle, int32_t, int32_t, uint32_t);
typedef int32_t(WIRELINK_CALL* ReadWordFn)(BusHandle, int32_t, int32_t, uint16_t*);
typedef int32_t(WIRELINK_CALL* SendBufferFn)(BusHandle, int32_t, int32_t, const uint8_t*, uint32_t, ProgressCallback,
                                             int32_t);
typedef int32_t(WIRELINK_CALL* ReadBufferFn)(BusHandle, int32_t, int32_t, uint8_t*, uint32_t, ProgressCallback,
                                             int32_t);

typedef void(WIRELINK_CALL* WirelinkOptionsInitFn)(struct WirelinkOptions*);
typedef int32_t(WIRELINK_CALL* WirelinkOpenFn)(const struct WirelinkOptions*, BusHandle*, struct WirelinkFailure*);
typedef int32_t(WIRELINK_CALL* WirelinkWriteFn)(BusHandle, int32_t, int32_t, const uint8_t*, uint32_t, ProgressCallback,
                                                int32_t, struct WirelinkFailure*);
typedef int32_t(WIRELINK_CALL* WirelinkReadFn)(BusHandle, int32_t, int32_t, uint8_t*, uint32_t, ProgressCallback,
                                               int32_t, struct WirelinkFailure*);
typedef void(WIRELINK_CALL* WirelinkTransferOptionsInitFn)(struct WirelinkTransferOptions*);
typedef int32_t(WIRELINK_CALL* WirelinkTransferFn)(BusHandle, const struct WirelinkMessage*, uint32_t,
                                                   const struct WirelinkTransferOptions*, struct WirelinkFailure*);

#ifdef __cplusplus
}
#endif

#endif /* WIRELINK_H */
