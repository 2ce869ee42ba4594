/*
 * A stand-in for libwirelink: the twelve exports of the public header, each
 * answering at once with a fixed result and noting the call, plus a few
 * functions of its own through which tests read the notes and steer it.
 * ReadBuffer and WirelinkRead hand out the fake's registers (zeros unless
 * set) and can be made to fail, as can WirelinkWrite; the explicit functions
 * then say why in their failure record, with a cause and text the tests may
 * set. Built complete, without ReadWord (FAKE_WITHOUT_READWORD) and without
 * WirelinkRead (FAKE_WITHOUT_WIRELINKREAD).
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
static int32_t writeFailures;  /* how many WirelinkWrite calls fail from now on */
static int32_t failureCause;   /* what a failure says; WIRELINK_CAUSE_NONE: each call's own */
static char failureText[256];
static char openedWith[1024]; /* the options of the last WirelinkOpen */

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
  writeFailures = 0;
  failureCause = WIRELINK_CAUSE_NONE;
  failureText[0] = '\0';
  openedWith[0] = '\0';
}

/* Sets registers first .. first + count - 1 (within 0..255). */
FAKE_API void FakeSetRegisters(int32_t first, const uint8_t* values, uint32_t count) {
  for (uint32_t i = 0; i < count && first >= 0 && first + i < sizeof registers; ++i) {
    registers[first + i] = values[i];
  }
}

/* The next count reads (ReadBuffer or WirelinkRead) fail with
 * WIRELINK_NO_ACK and read nothing. */
FAKE_API void FakeFailReads(int32_t count) { readFailures = count; }

/* What Initialize and WirelinkOpen return from now on; a failure hands out
 * no handle. */
FAKE_API void FakeSetInitializeResult(int32_t result) { initializeResult = result; }

/* Called inside UnInitialize, before it returns. */
FAKE_API void FakeSetUnInitializeHook(void (*hook)(void)) { unInitializeHook = hook; }

/* The next count WirelinkWrite calls fail with WIRELINK_NO_ACK and write nothing. */
FAKE_API void FakeFailWrites(int32_t count) { writeFailures = count; }

/* The cause and text every failure of the explicit functions reports from
 * now on; WIRELINK_CAUSE_NONE gives back each call's own. */
FAKE_API void FakeSetFailure(int32_t cause, const char* text) {
  failureCause = cause;
  snprintf(failureText, sizeof failureText, "%s", text != NULL ? text : "");
}

/* The options the last WirelinkOpen got, those given only, in the order of
 * the structure: "backend=sim portBase=0x378 simTrace=/tmp/bus.vcd"; empty
 * before the first. */
FAKE_API const char* FakeOpenedWith(void) { return openedWith; }

static void CopyRegisters(int32_t reg, uint8_t* buffer, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    const int64_t r = (int64_t)reg + i;
    buffer[i] = r >= 0 && r < (int64_t)sizeof registers ? registers[r] : 0;
  }
}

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
  CopyRegisters(reg, buffer, count);
  return WIRELINK_SUCCESS;
}

void WirelinkOptionsInit(struct WirelinkOptions* options) {
  if (options == NULL) {
    return;
  }
  memset(options, 0, sizeof *options);
  options->size = sizeof *options;
  options->portBase = 0x378;
}

/* Fills failure as the library does, only a record of the full size: the
 * test's cause and text in place of the call's own when one is set. */
static void Fail(struct WirelinkFailure* failure, int32_t result, int32_t cause, int32_t reg, const char* format, ...) {
  if (failure == NULL || failure->size < sizeof *failure) {
    return;
  }
  failure->cause = failureCause != WIRELINK_CAUSE_NONE ? failureCause : cause;
  failure->result = result;
  failure->systemError = 0;
  failure->address = -1;
  failure->reg = reg;
  failure->byteIndex = 0;
  failure->byteCount = 0;
  failure->written = 0;
  if (failureCause != WIRELINK_CAUSE_NONE) {
    snprintf(failure->text, sizeof failure->text, "%s", failureText);
    return;
  }
  va_list args;
  va_start(args, format);
  vsnprintf(failure->text, sizeof failure->text, format, args);
  va_end(args);
}

static void Succeed(struct WirelinkFailure* failure) {
  if (failure != NULL && failure->size >= sizeof *failure) {
    failure->cause = WIRELINK_CAUSE_NONE;
    failure->result = WIRELINK_SUCCESS;
    failure->text[0] = '\0';
  }
}

static void NoteOption(const char* name, const char* value) {
  if (value != NULL && value[0] != '\0') {
    const size_t used = strlen(openedWith);
    snprintf(openedWith + used, sizeof openedWith - used, "%s%s=%s", used > 0 ? " " : "", name, value);
  }
}

int32_t WirelinkOpen(const struct WirelinkOptions* options, BusHandle* handleOut, struct WirelinkFailure* failure) {
  if (options == NULL || handleOut == NULL || options->size < sizeof *options) {
    Fail(failure, WIRELINK_BAD_ARGUMENT, WIRELINK_CAUSE_BAD_ARGUMENT, -1, "a null argument");
    return WIRELINK_BAD_ARGUMENT;
  }
  Note("WirelinkOpen(0x%X) ", (unsigned)options->portBase);
  char base[16];
  snprintf(base, sizeof base, "0x%X", (unsigned)options->portBase);
  openedWith[0] = '\0';
  NoteOption("backend", options->backend);
  NoteOption("portBase", base);
  NoteOption("i2cBus", options->i2cBus);
  NoteOption("simSubAddress", options->simSubAddress);
  NoteOption("simPort", options->simPort);
  NoteOption("simFault", options->simFault);
  NoteOption("simPpm", options->simPpm);
  NoteOption("simState", options->simState);
  NoteOption("simTrace", options->simTrace);
  NoteOption("simTraceStepNs", options->simTraceStepNs);
  *handleOut = initializeResult == WIRELINK_SUCCESS ? &connection : NULL;
  if (initializeResult != WIRELINK_SUCCESS) {
    Fail(failure, initializeResult, WIRELINK_CAUSE_OPEN_FAILED, -1, "the fake opens no port at 0x%X",
         (unsigned)options->portBase);
  } else {
    Succeed(failure);
  }
  return initializeResult;
}

int32_t WirelinkWrite(BusHandle handle, int32_t sub, int32_t reg, const uint8_t* data, uint32_t count,
                      ProgressCallback callback, int32_t user, struct WirelinkFailure* failure) {
  (void)callback;
  (void)user;
  Note("WirelinkWrite(%d,%d,%u) ", sub, reg, (unsigned)count);
  if (handle == NULL || data == NULL) {
    Fail(failure, WIRELINK_BAD_ARGUMENT, WIRELINK_CAUSE_BAD_ARGUMENT, -1, "a null handle or data");
    return WIRELINK_BAD_ARGUMENT;
  }
  if (writeFailures > 0) {
    --writeFailures;
    Fail(failure, WIRELINK_NO_ACK, WIRELINK_CAUSE_DATA_NOT_ACKNOWLEDGED, reg, "the fake refused register %d", reg);
    return WIRELINK_NO_ACK;
  }
  Succeed(failure);
  return WIRELINK_SUCCESS;
}

#ifndef FAKE_WITHOUT_WIRELINKREAD
int32_t WirelinkRead(BusHandle handle, int32_t sub, int32_t reg, uint8_t* buffer, uint32_t count,
                     ProgressCallback callback, int32_t user, struct WirelinkFailure* failure) {
  (void)callback;
  (void)user;
  Note("WirelinkRead(%d,%d,%u) ", sub, reg, (unsigned)count);
  if (handle == NULL || buffer == NULL) {
    Fail(failure, WIRELINK_BAD_ARGUMENT, WIRELINK_CAUSE_BAD_ARGUMENT, -1, "a null handle or buffer");
    return WIRELINK_BAD_ARGUMENT;
  }
  if (readFailures > 0) {
    --readFailures;
    Fail(failure, WIRELINK_NO_ACK, WIRELINK_CAUSE_ADDRESS_NOT_ACKNOWLEDGED, -1,
         "the fake acknowledged no read at sub-address %d", sub);
    return WIRELINK_NO_ACK;
  }
  CopyRegisters(reg, buffer, count);
  Succeed(failure);
  return WIRELINK_SUCCESS;
}
#endif
