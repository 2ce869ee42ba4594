/*
 * A stand-in for libwirelink: the eight exports of the public header, each
 * answering at once with a fixed result and noting the call, plus a few
 * functions of its own through which tests read the notes and steer it.
 * ReadBuffer hands out the fake's registers (zeros unless set) and can be
 * made to fail. Built once complete and once without ReadWord
 * (FAKE_WITHOUT_READWORD).
 */
#include <stdarg.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include "wirelink.h"

#define FAKE_API __attribute__((visibility("default")))

static char calls[4096];
static int32_t initializeResult = WIRELINK_SUCCESS;
static void (*unInitializeHook)(void);
static int connection;         /* its address is the handle handed out */
static uint8_t registers[256]; /* what ReadBuffer reads, by register */
static int32_t readFailures;   /* how many ReadBuffer calls fail from now on */

static void Note(const char* format, ...) {
  const size_t used = strlen(calls);
  va_list args;
  va_start(args, format);
  vsnprintf(calls + used, sizeof calls - used, format, args);
  va_end(args);
}

/* The calls so far, each followed by a blank: "Initialize(0x378) UnInitialize ". */
FAKE_API const char* FakeCalls(void) { return calls; }

FAKE_API void FakeReset(void) {
  calls[0] = '\0';
  initializeResult = WIRELINK_SUCCESS;
  unInitializeHook = NULL;
  memset(registers, 0, sizeof registers);
  readFailures = 0;
}

/* Sets registers first .. first + count - 1 (within 0..255). */
FAKE_API void FakeSetRegisters(int32_t first, const uint8_t* values, uint32_t count) {
  for (uint32_t i = 0; i < count && first >= 0 && first + i < sizeof registers; ++i) {
    registers[first + i] = values[i];
  }
}

/* The next count ReadBuffer calls fail with WIRELINK_NO_ACK and read nothing. */
FAKE_API void FakeFailReads(int32_t count) { readFailures = count; }

/* What Initialize returns from now on; a failure hands out no handle. */
FAKE_API void FakeSetInitializeResult(int32_t result) { initializeResult = result; }

/* Called inside UnInitialize, before it returns. */
FAKE_API void FakeSetUnInitializeHook(void (*hook)(void)) { unInitializeHook = hook; }

int32_t Initialize(uint32_t base, BusHandle* handleOut) {
  Note("Initialize(0x%X) ", (unsigned)base);
  if (handleOut == NULL) {
    return WIRELINK_BAD_ARGUMENT;
  }
  *handleOut = initializeResult == WIRELINK_SUCCESS ? &connection : NULL;
  return initializeResult;
}

void UnInitialize(BusHandle* handleInOut) {
  Note("UnInitialize ");
  if (unInitializeHook != NULL) {
    unInitializeHook();
  }
  if (handleInOut != NULL) {
    *handleInOut = NULL;
  }
}

int32_t SendByte(BusHandle handle, int32_t sub, int32_t reg, uint32_t value) {
  Note("SendByte(%d,%d,0x%02X) ", sub, reg, (unsigned)value);
  return handle != NULL ? WIRELINK_SUCCESS : WIRELINK_BAD_ARGUMENT;
}

int32_t ReadByte(BusHandle handle, int32_t sub, int32_t reg, uint8_t* valueOut) {
  Note("ReadByte(%d,%d) ", sub, reg);
  if (handle == NULL || valueOut == NULL) {
    return WIRELINK_BAD_ARGUMENT;
  }
  *valueOut = 0;
  return WIRELINK_SUCCESS;
}

int32_t SendWord(BusHandle handle, int32_t sub, int32_t reg, uint32_t value) {
  Note("SendWord(%d,%d,0x%04X) ", sub, reg, (unsigned)value);
  return handle != NULL ? WIRELINK_SUCCESS : WIRELINK_BAD_ARGUMENT;
}

#ifndef FAKE_WITHOUT_READWORD
int32_t ReadWord(BusHandle handle, int32_t sub, int32_t reg, uint16_t* valueOut) {
  Note("ReadWord(%d,%d) ", sub, reg);
  if (handle == NULL || valueOut == NULL) {
    return WIRELINK_BAD_ARGUMENT;
  }
  *valueOut = 0;
  return WIRELINK_SUCCESS;
}
#endif

int32_t SendBuffer(BusHandle handle, int32_t sub, int32_t reg, const uint8_t* data, uint32_t count,
                   ProgressCallback callback, int32_t user) {
  (void)callback;
  (void)user;
  Note("SendBuffer(%d,%d,%u) ", sub, reg, (unsigned)count);
  return handle != NULL && data != NULL ? WIRELINK_SUCCESS : WIRELINK_BAD_ARGUMENT;
}

int32_t ReadBuffer(BusHandle handle, int32_t sub, int32_t reg, uint8_t* buffer, uint32_t count,
                   ProgressCallback callback, int32_t user) {
  (void)callback;
  (void)user;
  Note("ReadBuffer(%d,%d,%u) ", sub, reg, (unsigned)count);
  if (handle == NULL || buffer == NULL) {
    return WIRELINK_BAD_ARGUMENT;
  }
  if (readFailures > 0) {
    --readFailures;
    return WIRELINK_NO_ACK;
  }
  for (uint32_t i = 0; i < count; ++i) {
    const int64_t r = (int64_t)reg + i;
    buffer[i] = r >= 0 && r < (int64_t)sizeof registers ? registers[r] : 0;
  }
  return WIRELINK_SUCCESS;
}
