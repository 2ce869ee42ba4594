#include "BenchPorts.h"

#include "HoraluxHardware.h"

enum {
  kSdaBit = HORALUX_DATA_SDA_BIT,
  kSclBit = HORALUX_DATA_SCL_BIT,
  kSdaLowStatus = HORALUX_STATUS_SDA_LOW_BIT,
  kPortCount = HORALUX_PORT_BASE_COUNT,
  kAckClock = 9 /* the ninth clock of a frame carries the acknowledge */
};

/* What the target does with the frame being clocked. */
typedef enum TargetPhase {
  kIdle,        /* waits for a START */
  kAddress,     /* receives the address byte */
  kPointer,     /* receives the register pointer */
  kWriting,     /* receives register contents */
  kReading,     /* sends register contents */
  kNotAddressed /* another device's transaction, or the master said no more */
} TargetPhase;

typedef struct Target {
  TargetPhase phase;
  TargetPhase next; /* phase after the acknowledge clock of this frame */
  unsigned clocks;  /* SCL rises seen in this frame, 0..9 */
  uint8_t shift;    /* byte being received or sent */
  int pullsSda;     /* the target holds SDA low */
  int masterAcked;  /* SDA was low on the ninth clock of a byte sent */
  unsigned pointer;
  uint8_t registers[PORTIO_BENCH_REGISTERS];
} Target;

typedef struct BenchPort {
  uint16_t base;
  uint8_t data;
  uint8_t control;
  int sda; /* line levels: 1 high */
  int scl;
  Target target;
} BenchPort;

static BenchPort ports[kPortCount];

static BenchPort* PortAt(uint16_t address) {
  unsigned i;
  for (i = 0; i < kPortCount; ++i) {
    if (ports[i].base != 0 && address >= ports[i].base && address < ports[i].base + HORALUX_PORT_REGISTERS) {
      return &ports[i];
    }
  }
  return 0;
}

void PortioBenchReset(void) {
  static const uint16_t bases[kPortCount] = HORALUX_PORT_BASES;
  unsigned i, r;
  for (i = 0; i < kPortCount; ++i) {
    BenchPort* port = &ports[i];
    port->base = bases[i];
    port->data = kSdaBit | kSclBit;
    port->control = 0;
    port->sda = 1;
    port->scl = 1;
    port->target.phase = kIdle;
    port->target.next = kIdle;
    port->target.clocks = 0;
    port->target.shift = 0;
    port->target.pullsSda = 0;
    port->target.masterAcked = 0;
    port->target.pointer = 0;
    for (r = 0; r < PORTIO_BENCH_REGISTERS; ++r) {
      port->target.registers[r] = 0;
    }
  }
}

uint8_t PortioBenchRegister(uint16_t base, unsigned n) {
  BenchPort* port = PortAt(base);
  if (port == 0 || port->base != base || n >= PORTIO_BENCH_REGISTERS) {
    return 0;
  }
  return port->target.registers[n];
}

/* The pointer wraps from the last register to 0; set beyond the map, it
 * counts on to 255 and round to 0. */
static void AdvancePointer(Target* t) {
  t->pointer = t->pointer == PORTIO_BENCH_REGISTERS - 1u ? 0u : (t->pointer + 1u) & 0xFFu;
}

/* Beyond the map there is no register: it reads 0xFF. */
static uint8_t RegisterAtPointer(const Target* t) {
  return t->pointer < PORTIO_BENCH_REGISTERS ? t->registers[t->pointer] : 0xFFu;
}

/* Loads the register at the pointer and puts its top bit on SDA (SCL low). */
static void BeginSending(Target* t) {
  t->phase = kReading;
  t->clocks = 0;
  t->shift = RegisterAtPointer(t);
  AdvancePointer(t);
  t->pullsSda = (t->shift & 0x80u) == 0;
}

/* A whole byte has come in (after the eighth clock, SCL low): decide whether
 * to acknowledge it and what follows. */
static void ByteReceived(Target* t) {
  int ack = 1;
  switch (t->phase) {
    case kAddress:
      if ((t->shift & 0xFEu) != PORTIO_BENCH_ADDRESS) {
        ack = 0;
        t->next = kNotAddressed;
      } else {
        t->next = (t->shift & 1u) ? kReading : kPointer;
      }
      break;
    case kPointer:
      t->pointer = t->shift;
      t->next = kWriting;
      break;
    case kWriting:
      /* Acknowledged everywhere; kept below the read-only registers only. */
      if (t->pointer < HORALUX_READ_ONLY_FIRST) {
        t->registers[t->pointer] = t->shift;
      }
      AdvancePointer(t);
      t->next = kWriting;
      break;
    default:
      ack = 0;
      t->next = kNotAddressed;
      break;
  }
  t->pullsSda = ack;
}

static void SclRose(Target* t, int sda) {
  if (t->phase == kIdle || t->phase == kNotAddressed) return;
  t->clocks += 1;
  if (t->phase == kReading) {
    if (t->clocks == kAckClock) t->masterAcked = !sda;
  } else if (t->clocks <= 8) {
    t->shift = (uint8_t)((t->shift << 1) | (sda ? 1u : 0u));
  }
}

static void SclFell(Target* t) {
  if (t->phase == kIdle || t->phase == kNotAddressed) return;
  if (t->phase == kReading) {
    if (t->clocks < 8) {
      t->pullsSda = ((t->shift >> (7u - t->clocks)) & 1u) == 0;
    } else if (t->clocks == 8) {
      t->pullsSda = 0; /* the master acknowledges on the ninth clock */
    } else if (t->masterAcked) {
      BeginSending(t);
    } else {
      t->pullsSda = 0;
      t->phase = kNotAddressed;
    }
    return;
  }
  if (t->clocks == 8) {
    ByteReceived(t);
  } else if (t->clocks == kAckClock) {
    t->pullsSda = 0;
    t->clocks = 0;
    t->shift = 0;
    if (t->next == kReading) {
      BeginSending(t);
    } else {
      t->phase = t->next;
    }
  }
}

static void Start(Target* t) {
  t->phase = kAddress;
  t->clocks = 0;
  t->shift = 0;
  t->pullsSda = 0;
}

static void Stop(Target* t) {
  t->phase = kIdle;
  t->clocks = 0;
  t->pullsSda = 0;
}

static int SdaLine(const BenchPort* port) { return (port->data & kSdaBit) != 0 && !port->target.pullsSda; }

/* The master has written the data register: follow the lines it moved. SDA
 * is handled before SCL; the engine moves one line per write anyway. */
static void DataWritten(BenchPort* port, uint8_t value) {
  int sda;
  const int scl = (value & kSclBit) != 0;
  port->data = value;
  sda = SdaLine(port);
  if (sda != port->sda) {
    if (port->scl) {
      if (sda) {
        Stop(&port->target);
      } else {
        Start(&port->target);
      }
    }
    port->sda = SdaLine(port);
  }
  if (scl != port->scl) {
    port->scl = scl;
    if (scl) {
      SclRose(&port->target, port->sda);
    } else {
      SclFell(&port->target);
    }
    port->sda = SdaLine(port);
  }
}

static uint8_t BenchRead(uint16_t address) {
  BenchPort* port = PortAt(address);
  if (port == 0) return 0xFF;
  switch (address - port->base) {
    case 0:
      return port->data;
    case 1:
      return port->sda ? 0x00 : kSdaLowStatus;
    default:
      return port->control;
  }
}

static void BenchWrite(uint16_t address, uint8_t value) {
  BenchPort* port = PortAt(address);
  if (port == 0) return;
  switch (address - port->base) {
    case 0:
      DataWritten(port, value);
      break;
    case 1:
      break; /* the status register is read-only */
    default:
      port->control = value;
      break;
  }
}

const PortioPorts PortioBenchPorts = {BenchRead, BenchWrite};

const PortioPorts* PortioStartPorts(void) {
  PortioBenchReset();
  return &PortioBenchPorts;
}
