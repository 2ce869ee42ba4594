// The system calls the ppdev back-end makes, behind a seam so that tests can
// put a model of the kernel in their place.
#pragma once

#include <string>
#include <vector>

namespace wirelink {

class PpdevSystem {
 public:
  virtual ~PpdevSystem() = default;
  // Names of the entries of a folder (without "." and ".."); empty when it
  // cannot be read.
  virtual std::vector<std::string> ListFolder(const std::string& path) = 0;
  virtual bool ReadTextFile(const std::string& path, std::string& text) = 0;
  // open(2) read-write; -1 with errno on failure.
  virtual int Open(const std::string& path) = 0;
  // ioctl(2); -1 with errno on failure.
  virtual int Ioctl(int fd, unsigned long request, void* argument) = 0;
  virtual void Close(int fd) = 0;
};

class LinuxPpdevSystem : public PpdevSystem {
 public:
  std::vector<std::string> ListFolder(const std::string& path) override;
  bool ReadTextFile(const std::string& path, std::string& text) override;
  int Open(const std::string& path) override;
  int Ioctl(int fd, unsigned long request, void* argument) override;
  void Close(int fd) override;
};

}  // namespace wirelink
