/*
 * The in-memory bench of the test build: the parallel ports at 0x378, 0x278
 * and 0x3BC, each with the bus adapter and a minimal I2C target at 0xD0.
 *
 * The adapter: data bit 0 drives SDA and data bit 1 drives SCL through open
 * collector buffers (1 lets the line go high); status bit 7 reads 1 while SDA
 * is low. The control register keeps what is written, direction bit included,
 * so the port reads as bidirectional.
 *
 * The target follows the simulated bench's chip (sim/) wherever the bus
 * shows it, and a shared table of wire-level cases runs against both
 * (tests/windows/PortioCoreTest.cpp): it acknowledges its address and every
 * byte written to it; the first byte of a write sets the register pointer;
 * 70 registers, of which 64-69 are read-only (writes acknowledged and
 * ignored); the pointer advances after every byte and wraps from 69 to 0,
 * and a pointer set beyond 69 reads 0xFF, ignores writes and counts on to
 * 255 and round to 0. It samples SDA on SCL rising and changes its own SDA
 * output only while SCL is low. Pure C, no kernel headers.
 *
 * Where it differs from the bench's chip, on purpose, to stay small enough
 * for a driver: its registers are plain memory, 0x00 at reset (no clock that
 * ticks, no temperature, no counter, no battery), and it knows no faults.
 * The library's tests under Wine need only a target that answers as the
 * chip does; what the chip's registers mean is tested on the bench.
 */
#ifndef PORTIO_BENCH_PORTS_H
#define PORTIO_BENCH_PORTS_H

#include <stdint.h>

#include "HoraluxHardware.h"
#include "PortRequest.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The target's write address (sub-address 0) and its register count. */
#define PORTIO_BENCH_ADDRESS HORALUX_BUS_ADDRESS_BASE
#define PORTIO_BENCH_REGISTERS ((unsigned)HORALUX_REGISTER_COUNT)

/* Back to power-on: lines high, registers 0..69 hold 0x00. */
void PortioBenchReset(void);

/* Register n of the target on the port at base; 0 for an unknown base. */
uint8_t PortioBenchRegister(uint16_t base, unsigned n);

/* The bench as the driver's port access. */
extern const PortioPorts PortioBenchPorts;

#ifdef __cplusplus
}
#endif

#endif /* PORTIO_BENCH_PORTS_H */
