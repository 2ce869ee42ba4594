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

#ifdef __cplusplus
}
#endif

#endif /* WIRELINK_H */
