/* The port access of the driver for real machines: the processor's I/O
 * instructions, through the HAL. */
#include <ddk/wdm.h>

#include "PortRequest.h"

static uint8_t HardwareRead(uint16_t port) { return READ_PORT_UCHAR((PUCHAR)(ULONG_PTR)port); }

static void HardwareWrite(uint16_t port, uint8_t value) { WRITE_PORT_UCHAR((PUCHAR)(ULONG_PTR)port, value); }

static const PortioPorts kHardwarePorts = {HardwareRead, HardwareWrite};

const PortioPorts* PortioStartPorts(void) { return &kHardwarePorts; }
