/*
 * Turns each one-byte register access into one DeviceIoControl call on the handle that the object
 * owns and closes. Reads and writes start from the same packet builder, and a false result means
 * the request itself failed.
 */
#include "WindowsPortDriver.h"

#include "PortRequest.h"

namespace wirelink {

namespace {

PortioRequest Packet(uint16_t address, uint8_t value) {
  // The empty braces zero every field not set below.
  PortioRequest packet{};
  packet.port = address;
  packet.value = value;
  packet.size = 1;
  return packet;
}

}  // namespace

WindowsPortDriver::~WindowsPortDriver() { CloseHandle(device); }

bool WindowsPortDriver::Write(uint16_t address, uint8_t value) {
  PortioRequest packet = Packet(address, value);
  DWORD returned = 0;
  return DeviceIoControl(device, PORTIO_IOCTL_WRITE_BYTE, &packet, sizeof packet, nullptr, 0, &returned, nullptr) !=
         FALSE;
}

// The answer comes back in the same packet; its length is not looked at.
bool WindowsPortDriver::Read(uint16_t address, uint8_t& value) {
  PortioRequest packet = Packet(address, 0);
  DWORD returned = 0;
  if (!DeviceIoControl(device, PORTIO_IOCTL_READ_BYTE, &packet, sizeof packet, &packet, sizeof packet, &returned,
                       nullptr)) {
    return false;
  }
  // Reached only on success, so a failed read leaves the caller's value untouched.
  value = static_cast<uint8_t>(packet.value & 0xFFu);
  return true;
}

}  // namespace wirelink
