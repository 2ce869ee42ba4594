// Port access through the kernel's parallel-port devices (/dev/parportN).
//
// The device of a base is found through /proc/sys/dev/parport/parportN/base-addr
// (port numbers do not follow addresses), by the scan the port list offers
// ports from (discovery's KernelPorts). It is opened and claimed on the
// first Attach of that base and released at the last Detach; several
// connections on one base share the claim. A port that another program or
// driver holds at that moment is refused: the kernel's claim would wait until
// it is let go, and the caller with it.
//
// Register requests map to ppdev's: data PPRDATA/PPWDATA, status PPRSTATUS,
// control PPRCONTROL/PPWCONTROL (the kernel keeps the low four bits, raw).
// The direction bit (raw bit 5) goes through PPDATADIR only, and only on a
// port whose modes (PPGETMODES) include the bidirectional one; the back-end
// remembers the direction it set and reports it as raw bit 5 on reads, so a
// port that cannot reverse reads 0 there and the direction probe finds it so.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "../PortDriver.h"
#include "PpdevSystem.h"

namespace wirelink {

class PpdevDriver : public PortDriver {
 public:
  explicit PpdevDriver(std::shared_ptr<PpdevSystem> system);
  ~PpdevDriver() override;

  bool Attach(uint16_t base) override;
  void Detach(uint16_t base) override;
  bool Read(uint16_t address, uint8_t& value) override;
  bool Write(uint16_t address, uint8_t value) override;

  // The device node of the port at base, or empty when there is none.
  std::string FindDevice(uint16_t base);

 private:
  struct Channel {
    int fd = -1;
    int users = 0;
    bool reversed = false;
    bool canReverse = true;
  };

  // The channel whose registers include address, and the register's offset.
  Channel* ChannelFor(uint16_t address, uint16_t& offset);
  void Release(Channel& channel);

  std::shared_ptr<PpdevSystem> system;
  std::map<uint16_t, Channel> channels;
};

}  // namespace wirelink
