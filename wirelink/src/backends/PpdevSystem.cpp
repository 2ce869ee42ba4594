/*
 * Forwards the parallel-port device calls to Linux unchanged, so a failure reaches the caller as
 * -1 with errno still set.
 */
#include "PpdevSystem.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "Descriptors.h"

namespace wirelink {

int LinuxPpdevSystem::Open(const std::string& path) {
  return safefile::OpenAboveStandard(path.c_str(), O_RDWR | O_CLOEXEC);
}

int LinuxPpdevSystem::Ioctl(int fd, unsigned long request, void* argument) { return ::ioctl(fd, request, argument); }

void LinuxPpdevSystem::Close(int fd) { ::close(fd); }

}  // namespace wirelink
