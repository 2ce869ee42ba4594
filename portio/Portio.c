/*
 * PORTIO: a kernel driver that lets a user program read and write single
 * bytes at the registers of the PC's parallel ports.
 *
 * It creates the device \Device\PORTIO with the link \DosDevices\PORTIO
 * (\\.\PORTIO to programs), uses buffered I/O, and answers two requests:
 *   0x80102048  write one byte  (12-byte packet in, nothing out)
 *   0x8010204C  read one byte   (12-byte packet in, the same packet out)
 * Any other request fails with STATUS_INVALID_DEVICE_REQUEST. Which ports may
 * be reached and how buffers are checked is in PortRequest.c; whether the
 * bytes go to real ports or to the in-memory bench is decided by the build.
 */
#include <ddk/wdm.h>

#include "PortRequest.h"

static const PortioPorts* g_ports;

static NTSTATUS StatusOf(PortioOutcome outcome) {
  switch (outcome) {
    case PORTIO_DONE:
      return STATUS_SUCCESS;
    case PORTIO_SHORT_BUFFER:
      return STATUS_BUFFER_TOO_SMALL;
    case PORTIO_BAD_SIZE:
      return STATUS_INVALID_PARAMETER;
    case PORTIO_PORT_REFUSED:
      return STATUS_ACCESS_DENIED;
    case PORTIO_UNKNOWN_REQUEST:
    default:
      return STATUS_INVALID_DEVICE_REQUEST;
  }
}

static NTSTATUS Complete(PIRP irp, NTSTATUS status, ULONG_PTR information) {
  irp->IoStatus.Status = status;
  irp->IoStatus.Information = information;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  return status;
}

/* Open and close need nothing of the driver. */
static NTSTATUS NTAPI PortioCreateClose(PDEVICE_OBJECT device, PIRP irp) {
  (void)device;
  return Complete(irp, STATUS_SUCCESS, 0);
}

static NTSTATUS NTAPI PortioDeviceControl(PDEVICE_OBJECT device, PIRP irp) {
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  uint32_t returned = 0;
  PortioOutcome outcome;
  (void)device;
  outcome = PortioServe(g_ports, stack->Parameters.DeviceIoControl.IoControlCode, irp->AssociatedIrp.SystemBuffer,
                        stack->Parameters.DeviceIoControl.InputBufferLength,
                        stack->Parameters.DeviceIoControl.OutputBufferLength, &returned);
  return Complete(irp, StatusOf(outcome), returned);
}

static VOID NTAPI PortioUnload(PDRIVER_OBJECT driver) {
  UNICODE_STRING link;
  RtlInitUnicodeString(&link, L"\\DosDevices\\PORTIO");
  IoDeleteSymbolicLink(&link);
  if (driver->DeviceObject != NULL) {
    IoDeleteDevice(driver->DeviceObject);
  }
}

NTSTATUS NTAPI DriverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING registryPath) {
  UNICODE_STRING name;
  UNICODE_STRING link;
  PDEVICE_OBJECT device = NULL;
  NTSTATUS status;
  (void)registryPath;

  RtlInitUnicodeString(&name, L"\\Device\\PORTIO");
  RtlInitUnicodeString(&link, L"\\DosDevices\\PORTIO");
  status = IoCreateDevice(driver, 0, &name, PORTIO_DEVICE_TYPE, 0, FALSE, &device);
  if (!NT_SUCCESS(status)) {
    return status;
  }
  status = IoCreateSymbolicLink(&link, &name);
  if (!NT_SUCCESS(status)) {
    IoDeleteDevice(device);
    return status;
  }
  g_ports = PortioStartPorts();
  device->Flags |= DO_BUFFERED_IO;
  device->Flags &= ~DO_DEVICE_INITIALIZING;

  driver->MajorFunction[IRP_MJ_CREATE] = PortioCreateClose;
  driver->MajorFunction[IRP_MJ_CLOSE] = PortioCreateClose;
  driver->MajorFunction[IRP_MJ_DEVICE_CONTROL] = PortioDeviceControl;
  driver->DriverUnload = PortioUnload;
  return STATUS_SUCCESS;
}
