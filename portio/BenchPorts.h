/*
 * The in-memory bench of the test build: the parallel ports at 0x378, 0x278
 * and 0x3BC, each with the bus adapter and a minimal I2C target at 0xD0.
 *
 * The adapter: data bit 0 drives SDA and data bit 1 drives SCL through open
 * collector buffers (1 lets the line go high); status bit 7 reads 1 while SDA
 * is low. The control register keeps what is written, direction bit included,
 * so the port reads as bidirectional.
 *
 * The target acknowledges its address and every byte written to it, keeps a
 * register pointer set by the first byte of a write, and serves 70 byte
 * registers, the pointer wrapping from 69 to 0. It samples SDA on SCL rising
 * and changes its own SDA output only while SCL is low. Pure C, no kernel
 * headers.
 */
#ifndef PORTIO_BENCH_PORTS_H
#define PORTIO_BENCH_PORTS_H

#include <stdint.h>

#include "PortRequest.h"

#ifdef __cplusplus
extern "C" {
#endif

#define PORTIO_BENCH_ADDRESS 0xD0u
#define PORTIO_BENCH_REGISTERS 70u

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
