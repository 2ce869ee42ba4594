#include "PpdevSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace wirelink {

std::vector<std::string> LinuxPpdevSystem::ListFolder(const std::string& path) {
  std::vector<std::string> names;
  DIR* folder = opendir(path.c_str());
  if (folder == nullptr) {
    return names;
  }
  while (const dirent* entry = readdir(folder)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") {
      names.push_back(name);
    }
  }
  closedir(folder);
  return names;
}

bool LinuxPpdevSystem::ReadTextFile(const std::string& path, std::string& text) {
  std::ifstream file(path);
  if (!file) {
    return false;
  }
  std::ostringstream contents;
  contents << file.rdbuf();
  text = contents.str();
  return true;
}

int LinuxPpdevSystem::Open(const std::string& path) { return ::open(path.c_str(), O_RDWR | O_CLOEXEC); }

int LinuxPpdevSystem::Ioctl(int fd, unsigned long request, void* argument) { return ::ioctl(fd, request, argument); }

void LinuxPpdevSystem::Close(int fd) { ::close(fd); }

}  // namespace wirelink
