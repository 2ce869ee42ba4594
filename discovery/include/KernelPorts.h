// The kernel's parallel ports as /proc/sys/dev/parport shows them: one entry
// parportN per port with its base address (base-addr), its modes and who has
// claimed it (devices/active). The ppdev back-end finds the device of a base
// here, and the port list offers the same ports, so what is offered is what
// opens. Read only through KernelFiles, so that tests give a tree of their own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace discovery {

// Where the kernel lists its parallel ports.
inline constexpr char kParportProc[] = "/proc/sys/dev/parport";

// The two file-system reads the scan makes.
class KernelFiles {
 public:
  virtual ~KernelFiles() = default;
  // Names of the entries of a folder (without "." and ".."); empty when it
  // cannot be read.
  virtual std::vector<std::string> ListFolder(const std::string& path) = 0;
  // A whole file's text; false when it cannot be read.
  virtual bool ReadTextFile(const std::string& path, std::string& text) = 0;
};

// The same reads on the real file system.
std::vector<std::string> ListHostFolder(const std::string& path);
bool ReadHostFile(const std::string& path, std::string& text);

class HostFiles : public KernelFiles {
 public:
  std::vector<std::string> ListFolder(const std::string& path) override { return ListHostFolder(path); }
  bool ReadTextFile(const std::string& path, std::string& text) override { return ReadHostFile(path, text); }
};

struct KernelPort {
  std::string name;    // "parport1"
  uint16_t base = 0;   // from base-addr ("888\t1912" -> 0x378)
  std::string modes;   // "PCSPP,TRISTATE,EPP", or empty when unreadable
  std::string holder;  // devices/active: "none", "lp", or empty when unreadable

  std::string Device() const { return "/dev/" + name; }
  // Whether another driver or program holds the port's claim now.
  bool Claimed() const { return !holder.empty() && holder != "none"; }
};

// The ports in the order of their names. An entry that is not parportN, has no
// readable base or a base the library refuses (HoraluxPortBaseUsable) is left
// out.
std::vector<KernelPort> KernelPorts(KernelFiles& files);

// The port at base as KernelPorts lists it, read now; false when there is none.
bool FindKernelPort(KernelFiles& files, uint16_t base, KernelPort& port);

}  // namespace discovery
