/*
 * send_byte: writes one byte to any register through the library, as
 * SendByte does, even to the read-only registers 64-69 that horalux refuses
 * to write. The decoder's tests record the bus while it runs on the bench.
 *
 *   WIRELINK_BACKEND=sim send_byte REG VALUE
 *
 * Exit codes: 0 written, 1 bad arguments, 2 not acknowledged, 3 no port.
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <wirelink.h>

static int ParseByte(const char* text, unsigned long* value) {
  char* end = NULL;
  *value = strtoul(text, &end, 0);
  return end != text && *end == '\0' && *value <= 0xFF;
}

int main(int argc, char** argv) {
  unsigned long reg = 0;
  unsigned long value = 0;
  if (argc != 3 || !ParseByte(argv[1], &reg) || !ParseByte(argv[2], &value)) {
    fprintf(stderr, "Usage: %s REG VALUE\n", argv[0]);
    return 1;
  }
  BusHandle bus = NULL;
  if (Initialize(0x378, &bus) != WIRELINK_SUCCESS) return 3;
  const int32_t sent = SendByte(bus, 0, (int32_t)reg, (uint32_t)value);
  UnInitialize(&bus);
  return sent == WIRELINK_SUCCESS ? 0 : 2;
}
