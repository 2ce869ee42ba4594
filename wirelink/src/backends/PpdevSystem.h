// The system calls the ppdev back-end makes, behind a seam so that tests can
// put a model of the kernel in their place: the reads of /proc that find a
// port (discovery's KernelFiles, shared with the port list) and the device's
// own calls.
#pragma once

#include <string>
#include <vector>

#include "KernelPorts.h"

namespace wirelink {

class PpdevSystem : public discovery::KernelFiles {
 public:
  // open(2) read-write; -1 with errno on failure.
  virtual int Open(const std::string& path) = 0;
  // ioctl(2); -1 with errno on failure.
  virtual int Ioctl(int fd, unsigned long request, void* argument) = 0;
  virtual void Close(int fd) = 0;
};

class LinuxPpdevSystem : public PpdevSystem {
 public:
  std::vector<std::string> ListFolder(const std::string& path) override { return discovery::ListHostFolder(path); }
  bool ReadTextFile(const std::string& path, std::string& text) override { return discovery::ReadHostFile(path, text); }
  int Open(const std::string& path) override;
  int Ioctl(int fd, unsigned long request, void* argument) override;
  void Close(int fd) override;
};

}  // namespace wirelink
