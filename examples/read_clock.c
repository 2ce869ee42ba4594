/*
 * read_clock: reads the clock chip's time and date through the installed
 * wirelink library and prints them as "YYYY-MM-DD hh:mm:ss".
 *
 *   cc read_clock.c $(pkg-config --cflags --libs wirelink) -o read_clock
 *   WIRELINK_BACKEND=sim ./read_clock          # the simulated bench
 *   ./read_clock 278 0                         # port 0x278, sub-address 0
 *
 * Arguments: the port base in hexadecimal (default 378) and the chip's
 * sub-address 0-7 (default 0). Exit codes: 0 read, 1 bad arguments,
 * 2 no answer from the chip, 3 the port could not be opened.
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <wirelink.h>

enum { TIME_DATE_REGISTERS = 7 }; /* seconds .. year, registers 0-6 */

static int FromBcd(uint8_t value) { return (value >> 4) * 10 + (value & 0x0F); }

/* The hours register: bit 6 selects 12-hour mode, where bit 5 is PM. */
static int Hours24(uint8_t reg) {
  if (reg & 0x40) {
    int hours = FromBcd(reg & 0x1F) % 12;
    return (reg & 0x20) ? hours + 12 : hours;
  }
  return FromBcd(reg & 0x3F);
}

static int ParseArgument(const char* text, int base, unsigned long limit, unsigned long* value) {
  char* end = NULL;
  *value = strtoul(text, &end, base);
  return end != text && *end == '\0' && *value <= limit;
}

int main(int argc, char** argv) {
  unsigned long port = 0x378;
  unsigned long sub = 0;
  if (argc > 3 || (argc > 1 && !ParseArgument(argv[1], 16, 0xFFFF, &port)) ||
      (argc > 2 && !ParseArgument(argv[2], 10, 7, &sub))) {
    fprintf(stderr, "Usage: %s [PORT_HEX [SUB_ADDRESS 0-7]]\n", argv[0]);
    return 1;
  }

  BusHandle bus = NULL;
  int32_t result = Initialize((uint32_t)port, &bus);
  if (result != WIRELINK_SUCCESS) {
    fprintf(stderr, "Error: cannot open the port at 0x%lX (result %d)\n", port, (int)result);
    return 3;
  }
  uint8_t registers[TIME_DATE_REGISTERS];
  result = ReadBuffer(bus, (int32_t)sub, 0, registers, TIME_DATE_REGISTERS, NULL, 0);
  UnInitialize(&bus);
  if (result != WIRELINK_SUCCESS) {
    fprintf(stderr, "Error: no answer from the chip at sub-address %lu (result %d)\n", sub, (int)result);
    return 2;
  }

  printf("20%02d-%02d-%02d %02d:%02d:%02d\n", FromBcd(registers[6]), FromBcd(registers[5] & 0x1F),
         FromBcd(registers[4] & 0x3F), Hours24(registers[2]), FromBcd(registers[1] & 0x7F),
         FromBcd(registers[0] & 0x7F));
  return 0;
}
