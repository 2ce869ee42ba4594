// A model of the kernel's parallel-port devices for the ppdev back-end, as the
// kernel behaves: register requests fail with EINVAL unless the port is
// claimed, PPRCONTROL/PPWCONTROL carry only the low four control bits, and a
// PPWCONTROL with bit 5 set reverses the port, and PPGETMODES tells the
// port's modes (bidirectional unless a test says otherwise). PpdevService puts a ppdev
// back-end on this model in place of the platform's for as long as it lives.
#pragma once

#include <linux/ioctl.h>
#include <linux/parport.h>
#include <linux/ppdev.h>

#include <cerrno>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DriverState.h"
#include "backends/PpdevDriver.h"

namespace wirelink::testing {

class FakeKernel : public PpdevSystem {
 public:
  struct Port {
    uint16_t base;
    uint8_t data = 0;
    uint8_t status = 0x78;
    uint8_t control = 0x0C;
    bool reversed = false;
    int claims = 0;
    int modes = PARPORT_MODE_PCSPP | PARPORT_MODE_TRISTATE;
    int dataDirRequests = 0;
  };
  std::map<int, Port> ports;                // by parport number
  std::map<int, int> openFds;               // fd -> parport number
  std::map<int, bool> claimed;              // fd -> claimed
  std::map<int, std::string> activeDevice;  // by parport number: who holds the claim
  bool refuseOpen = false;
  int bit5ControlWrites = 0;
  int nextFd = 10;

  std::vector<std::string> ListFolder(const std::string& path) override {
    std::vector<std::string> names;
    if (path != "/proc/sys/dev/parport" || ports.empty()) return names;
    names.push_back("default");
    for (auto& entry : ports) names.push_back("parport" + std::to_string(entry.first));
    return names;
  }
  bool ReadTextFile(const std::string& path, std::string& text) override {
    for (auto& entry : activeDevice) {
      if (path == "/proc/sys/dev/parport/parport" + std::to_string(entry.first) + "/devices/active") {
        text = entry.second + "\n";
        return true;
      }
    }
    for (auto& entry : ports) {
      if (path == "/proc/sys/dev/parport/parport" + std::to_string(entry.first) + "/base-addr") {
        text = std::to_string(entry.second.base) + "\t" + std::to_string(entry.second.base + 0x400) + "\n";
        return true;
      }
    }
    return false;
  }
  int Open(const std::string& path) override {
    for (auto& entry : ports) {
      if (path == "/dev/parport" + std::to_string(entry.first)) {
        if (refuseOpen) {
          errno = EACCES;
          return -1;
        }
        openFds[nextFd] = entry.first;
        claimed[nextFd] = false;
        return nextFd++;
      }
    }
    errno = ENOENT;
    return -1;
  }
  int Ioctl(int fd, unsigned long request, void* argument) override {
    if (!openFds.count(fd)) return Fail(EBADF);
    Port& port = ports[openFds[fd]];
    auto* byte = static_cast<unsigned char*>(argument);
    if (request == PPCLAIM) {
      claimed[fd] = true;
      ++port.claims;
      return 0;
    }
    if (!claimed[fd]) return Fail(EINVAL);
    switch (request) {
      case PPRELEASE:
        claimed[fd] = false;
        --port.claims;
        return 0;
      case PPRDATA:
        *byte = port.data;
        return 0;
      case PPWDATA:
        port.data = *byte;
        return 0;
      case PPRSTATUS:
        *byte = port.status;
        return 0;
      case PPRCONTROL:
        *byte = port.control & 0x0F;
        return 0;
      case PPWCONTROL:
        port.control = *byte & 0x0F;
        if (*byte & 0x20) {
          port.reversed = true;
          ++bit5ControlWrites;
        }
        return 0;
      case PPDATADIR:
        port.reversed = *static_cast<int*>(argument) != 0;
        ++port.dataDirRequests;
        return 0;
      case PPGETMODES:
        *static_cast<int*>(argument) = port.modes;
        return 0;
      default:
        return Fail(ENOTTY);
    }
  }
  void Close(int fd) override {
    openFds.erase(fd);
    claimed.erase(fd);
  }

 private:
  static int Fail(int error) {
    errno = error;
    return -1;
  }
};

class PpdevService : public DriverService {
 public:
  explicit PpdevService(std::shared_ptr<FakeKernel> kernel) : kernel(std::move(kernel)) {
    ResetDriverForTesting();
    SetDriverServiceForTesting(this);
  }
  ~PpdevService() override {
    ResetDriverForTesting();
    SetDriverServiceForTesting(nullptr);
  }
  bool UsesDriver() override { return true; }
  bool DriverPath(std::string& path) override {
    path.clear();
    return true;
  }
  std::unique_ptr<PortDriver> Install(const std::string&, const std::string&) override {
    return std::make_unique<PpdevDriver>(kernel);
  }
  void Remove(const std::string&) override {}

  std::shared_ptr<FakeKernel> kernel;
};

}  // namespace wirelink::testing
