/*
 * The bench's hardware as every part of the tools sees it: how the adapter
 * puts the bus on the parallel port, where the ports are, how the chip is
 * addressed and what its registers hold, and the version of the tools.
 * Plain C, no platform headers: the C driver's test build includes it too.
 *
 * The simulated bench (sim/) does not include this file: it is the oracle
 * that catches the engine's mistakes, so it keeps its own copy of these facts
 * on purpose.
 */
#ifndef HORALUX_HARDWARE_H
#define HORALUX_HARDWARE_H

#include <stdint.h>

#include "HoraluxVersion.h"

/* ---- the adapter: open-collector buffers with pull-ups on both lines */

/* Data register bit 0 drives SDA, bit 1 drives SCL; writing 1 lets the line
 * go high. */
#define HORALUX_DATA_SDA_BIT 0x01u
#define HORALUX_DATA_SCL_BIT 0x02u
/* Status register bit 7 reads SDA back: 1 while SDA is low. */
#define HORALUX_STATUS_SDA_LOW_BIT 0x80u

/* ---- the parallel ports */

/* The legacy bases in the order the tools offer them, the first the default;
 * each port has three registers (data, status, control) from its base on. */
#define HORALUX_PORT_BASE_DEFAULT 0x378u
#define HORALUX_PORT_BASES \
  { 0x378u, 0x3BCu, 0x278u }
#define HORALUX_PORT_BASE_COUNT 3u
#define HORALUX_PORT_REGISTERS 3u

/* The bases a port may have: no parallel port lives among the motherboard's
 * devices below 0x100 (interrupt, DMA, timer and keyboard controllers), and
 * above 0xFFFD the three registers would run past the top of the I/O space
 * and wrap to port 0. */
#define HORALUX_PORT_BASE_FIRST 0x100u
#define HORALUX_PORT_BASE_LAST 0xFFFDu

static inline int HoraluxPortBaseUsable(uint32_t base) {
  return base >= HORALUX_PORT_BASE_FIRST && base <= HORALUX_PORT_BASE_LAST;
}

/* PCI and PCI Express parallel-port cards sit above the old ISA range, from
 * here to HORALUX_PORT_BASE_LAST. */
#define HORALUX_CARD_BASE_FIRST 0x400u

/* ---- the bus: standard-mode I2C at 100 kHz */

/* Half a bit period at 100 kHz: the shortest wait between two line steps of
 * the library's bus, so each SCL phase lasts at least this long. The bus
 * frequency follows from it. */
#define HORALUX_HALF_PERIOD_NS 5000u
#define HORALUX_BUS_FREQUENCY_HZ (1000000000u / (2u * HORALUX_HALF_PERIOD_NS))

/* Standard mode's shortest SCL phases, which a device may rely on: high for
 * 4.0 us, low for 4.7 us. Every phase of one half period or more meets them. */
#define HORALUX_SCL_HIGH_MIN_NS 4000u
#define HORALUX_SCL_LOW_MIN_NS 4700u

/* Standard mode's shortest bus-free time between a STOP and the next START. */
#define HORALUX_BUS_FREE_MIN_NS 4700u

/* A write goes to the chip in groups of at most this many bytes, each group
 * a transaction of its own with its register address. */
#define HORALUX_WRITE_GROUP_BYTES 4u

/* The library pauses this long after every STOP that ends a transaction (the
 * chip's write time): each write group and each read ends with it. */
#define HORALUX_STOP_PAUSE_MS 10u

/* ---- the chip on the bus */

/* The chip answers at 0xD0 + 2 x sub-address, sub-address 0..7. */
#define HORALUX_BUS_ADDRESS_BASE 0xD0u
#define HORALUX_SUB_ADDRESS_LAST 7

/* The write address byte (the read address has bit 0 set). A sub-address
 * outside 0..7 keeps its low bits only as far as the byte holds them. */
static inline uint8_t HoraluxBusAddress(uint32_t sub) {
  return (uint8_t)(HORALUX_BUS_ADDRESS_BASE | ((sub * 2u) & 0xFFu));
}

/* The same address as a 7-bit I2C address (the kernel's and i2cdetect's):
 * the write address byte without its read/write bit, 0x68 for 0xD0. */
static inline uint8_t HoraluxSevenBitAddress(uint32_t sub) { return (uint8_t)(HoraluxBusAddress(sub) >> 1); }

/* ---- the register map: a range runs from its first to its last register */

#define HORALUX_REGISTER_COUNT 70 /* registers 0..69; the pointer wraps from 69 to 0 */
#define HORALUX_REG_SECONDS 0     /* time 0..2: seconds, minutes, hours */
#define HORALUX_REG_MINUTES 1
#define HORALUX_REG_HOURS 2
#define HORALUX_REG_WEEKDAY 3 /* date 3..6: day of the week, day, month, year */
#define HORALUX_REG_DAY 4
#define HORALUX_REG_MONTH 5
#define HORALUX_REG_YEAR 6
#define HORALUX_REG_CONTROL 7 /* the last of the clock block 0..7 */
#define HORALUX_RAM_FIRST 8   /* battery-backed RAM 8..63 */
#define HORALUX_RAM_LAST 63
#define HORALUX_REG_TEMPERATURE_HIGH 64 /* temperature word, big-endian */
#define HORALUX_REG_TEMPERATURE_LOW 65
#define HORALUX_REG_COUNTER_FIRST 66 /* 32-bit counter, big-endian, 66..69 */
#define HORALUX_REG_COUNTER_LAST 69
#define HORALUX_READ_ONLY_FIRST 64 /* 64..69 acknowledge writes and ignore them */

/* The blocks the tools read and write whole: the clock block 0..7 (8
 * registers) and the RAM 8..63 (56 bytes). */
#define HORALUX_CLOCK_BLOCK_SIZE (HORALUX_REG_CONTROL - HORALUX_REG_SECONDS + 1)
#define HORALUX_RAM_SIZE (HORALUX_RAM_LAST - HORALUX_RAM_FIRST + 1)

#endif /* HORALUX_HARDWARE_H */
