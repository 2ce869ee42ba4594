#include "PpdevDriver.h"

#include <linux/ioctl.h>
#include <linux/parport.h>
#include <linux/ppdev.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "../CallFailure.h"
#include "../DebugLog.h"
#include "HoraluxHardware.h"

namespace wirelink {

namespace {

constexpr uint8_t kKernelControlBits = 0x0F;
constexpr uint8_t kDirectionBit = 0x20;

}  // namespace

PpdevDriver::PpdevDriver(std::shared_ptr<PpdevSystem> ppdevSystem) : system(std::move(ppdevSystem)) {}

PpdevDriver::~PpdevDriver() {
  for (auto& entry : channels) {
    Release(entry.second);
  }
}

std::string PpdevDriver::FindDevice(uint16_t base) {
  discovery::KernelPort port;
  return discovery::FindKernelPort(*system, base, port) ? port.Device() : std::string();
}

bool PpdevDriver::Attach(uint16_t base) {
  auto found = channels.find(base);
  if (found != channels.end()) {
    found->second.users += 1;
    return true;
  }
  discovery::KernelPort port;
  if (!discovery::FindKernelPort(*system, base, port)) {
    char text[128];
    std::snprintf(text, sizeof text, "no parallel port at 0x%X in %s", static_cast<unsigned>(base),
                  discovery::kParportProc);
    NoteFailure(WIRELINK_CAUSE_NO_SUCH_PORT, 0, text);
    return false;
  }
  const std::string device = port.Device();
  // PPCLAIM would wait for as long as the holder keeps the port. A claim
  // taken between this look and ours still makes us wait.
  if (port.Claimed()) {
    NoteFailure(WIRELINK_CAUSE_PORT_BUSY, EBUSY, device + " is in use by " + port.holder);
    return false;
  }
  const int fd = system->Open(device);
  if (fd < 0) {
    const int error = errno;
    NoteFailure(OpenCause(error), error, "cannot open " + device + ": " + std::strerror(error));
    return false;
  }
  // The claim is held for as long as a connection uses the port, so no other
  // driver of the port can change the lines between two bus steps.
  if (system->Ioctl(fd, PPCLAIM, nullptr) != 0) {
    const int error = errno;
    NoteFailure(OpenCause(error), error, "cannot claim " + device + ": " + std::strerror(error));
    system->Close(fd);
    return false;
  }
  Channel channel;
  channel.fd = fd;
  channel.users = 1;
  // Whether the port can turn its data lines around, as the kernel found the
  // hardware. A kernel too old to tell leaves the port taken as able.
  int modes = 0;
  if (system->Ioctl(fd, PPGETMODES, &modes) == 0) {
    channel.canReverse = (modes & PARPORT_MODE_TRISTATE) != 0;
  }
  channels[base] = channel;
  return true;
}

void PpdevDriver::Release(Channel& channel) {
  if (channel.fd < 0) return;
  if (channel.reversed) {
    int forward = 0;
    system->Ioctl(channel.fd, PPDATADIR, &forward);
    channel.reversed = false;
  }
  system->Ioctl(channel.fd, PPRELEASE, nullptr);
  system->Close(channel.fd);
  channel.fd = -1;
}

void PpdevDriver::Detach(uint16_t base) {
  auto found = channels.find(base);
  if (found == channels.end()) return;
  found->second.users -= 1;
  if (found->second.users <= 0) {
    Release(found->second);
    channels.erase(found);
  }
}

PpdevDriver::Channel* PpdevDriver::ChannelFor(uint16_t address, uint16_t& offset) {
  for (auto& entry : channels) {
    if (address >= entry.first && static_cast<unsigned>(address - entry.first) < HORALUX_PORT_REGISTERS) {
      offset = static_cast<uint16_t>(address - entry.first);
      return &entry.second;
    }
  }
  return nullptr;
}

bool PpdevDriver::Read(uint16_t address, uint8_t& value) {
  uint16_t offset = 0;
  Channel* channel = ChannelFor(address, offset);
  if (channel == nullptr) return false;
  unsigned char raw = 0;
  switch (offset) {
    case 0:
      if (system->Ioctl(channel->fd, PPRDATA, &raw) != 0) return false;
      break;
    case 1:
      if (system->Ioctl(channel->fd, PPRSTATUS, &raw) != 0) return false;
      break;
    default:
      if (system->Ioctl(channel->fd, PPRCONTROL, &raw) != 0) return false;
      raw = static_cast<unsigned char>((raw & kKernelControlBits) | (channel->reversed ? kDirectionBit : 0));
      break;
  }
  value = raw;
  return true;
}

bool PpdevDriver::Write(uint16_t address, uint8_t value) {
  uint16_t offset = 0;
  Channel* channel = ChannelFor(address, offset);
  if (channel == nullptr) return false;
  unsigned char raw = value;
  switch (offset) {
    case 0:
      return system->Ioctl(channel->fd, PPWDATA, &raw) == 0;
    case 1:
      return false;  // the status register is read-only
    default: {
      // Never send bit 5 through PPWCONTROL: the kernel would reverse the port
      // behind our back. The direction has its own request.
      unsigned char lines = static_cast<unsigned char>(raw & kKernelControlBits);
      if (system->Ioctl(channel->fd, PPWCONTROL, &lines) != 0) return false;
      // A port without the mode keeps its lines driven, and its direction
      // bit reads back 0, as on the hardware.
      const bool reverse = (raw & kDirectionBit) != 0 && channel->canReverse;
      if (reverse != channel->reversed) {
        int direction = reverse ? 1 : 0;
        if (system->Ioctl(channel->fd, PPDATADIR, &direction) != 0) return false;
        channel->reversed = reverse;
      }
      return true;
    }
  }
}

}  // namespace wirelink
