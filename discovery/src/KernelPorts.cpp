#include "KernelPorts.h"

#include <dirent.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "HoraluxHardware.h"

namespace discovery {
namespace {

const char kPortPrefix[] = "parport";

bool IsPortName(const std::string& name) {
  const size_t prefix = sizeof kPortPrefix - 1;
  return name.size() > prefix && name.compare(0, prefix, kPortPrefix) == 0 &&
         name.find_first_not_of("0123456789", prefix) == std::string::npos;
}

std::string Trimmed(const std::string& text) {
  const size_t end = text.find_last_not_of(" \t\r\n");
  return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

// "888\t1912\n": the first decimal number, the port's base; 0 when there is
// none or it is no 16-bit address.
uint16_t ParseBase(const std::string& text) {
  const std::string digits = text.substr(0, text.find_first_not_of("0123456789"));
  if (digits.empty() || digits.size() > 5) return 0;
  const unsigned long value = std::stoul(digits);
  return value <= 0xFFFF ? static_cast<uint16_t>(value) : 0;
}

}  // namespace

std::vector<std::string> ListHostFolder(const std::string& path) {
  std::vector<std::string> names;
  if (DIR* folder = opendir(path.c_str())) {
    while (const dirent* entry = readdir(folder)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(folder);
  }
  return names;
}

bool ReadHostFile(const std::string& path, std::string& text) {
  std::ifstream file(path);
  if (!file) return false;
  std::ostringstream whole;
  whole << file.rdbuf();
  text = whole.str();
  return true;
}

std::vector<KernelPort> KernelPorts(KernelFiles& files) {
  std::vector<std::string> names = files.ListFolder(kParportProc);
  std::sort(names.begin(), names.end());
  std::vector<KernelPort> ports;
  for (const std::string& name : names) {
    if (!IsPortName(name)) continue;  // "default" and other entries
    const std::string folder = std::string(kParportProc) + "/" + name + "/";
    std::string text;
    if (!files.ReadTextFile(folder + "base-addr", text)) continue;
    KernelPort port;
    port.name = name;
    port.base = ParseBase(text);
    if (!HoraluxPortBaseUsable(port.base)) continue;  // none, or one the library refuses
    if (files.ReadTextFile(folder + "modes", text)) port.modes = Trimmed(text);
    if (files.ReadTextFile(folder + "devices/active", text)) port.holder = Trimmed(text);
    ports.push_back(port);
  }
  return ports;
}

bool FindKernelPort(KernelFiles& files, uint16_t base, KernelPort& port) {
  for (const KernelPort& found : KernelPorts(files)) {
    if (found.base == base) {
      port = found;
      return true;
    }
  }
  return false;
}

}  // namespace discovery
