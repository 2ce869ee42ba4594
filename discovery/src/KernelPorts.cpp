/*
 * Finds the kernel's parallel ports by reading a small tree of text files, and supplies the real
 * file-system reads behind HostFiles. The scan filters and sorts folder names, then parses each
 * port's base and drops the port if that is missing or refused. A lookup by base runs the whole
 * scan again, so it sees the claims as they are at that moment.
 */
#include "KernelPorts.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "Descriptors.h"
#include "HoraluxHardware.h"

namespace discovery {
namespace {

const char kPortPrefix[] = "parport";

bool IsPortName(const std::string& name) {
  const size_t prefix = sizeof kPortPrefix - 1;
  // The size test refuses a bare "parport", which has no number after it.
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
  // For "888\t1912" the cut falls at the tab, leaving 888, which is 0x378.
  const std::string digits = text.substr(0, text.find_first_not_of("0123456789"));
  if (digits.empty() || digits.size() > 5) return 0;
  const unsigned long value = std::stoul(digits);
  return value <= 0xFFFF ? static_cast<uint16_t>(value) : 0;
}

}  // namespace

std::vector<std::string> ListHostFolder(const std::string& path) {
  std::vector<std::string> names;
  const int fd = safefile::OpenAboveStandard(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return names;
  // On success the stream owns fd and closedir closes it; only on failure must fd be closed here.
  DIR* folder = fdopendir(fd);
  if (folder == nullptr) {
    close(fd);
    return names;
  }
  while (const dirent* entry = readdir(folder)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(folder);
  return names;
}

// Opened above the standard descriptors, without waiting on a FIFO; the
// files of /proc and sysfs are small, so a bounded text is all of one.
bool ReadHostFile(const std::string& path, std::string& text) {
  constexpr size_t kMaxTextBytes = 64 * 1024;
  const int fd = safefile::OpenAboveStandard(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  std::string whole;
  char buffer[4096];
  bool ok = true;
  // The limit is tested before each read, so after short reads the text can end up to 4095 bytes
  // beyond it.
  while (whole.size() < kMaxTextBytes) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) ok = false;
    if (got <= 0) break;
    whole.append(buffer, static_cast<size_t>(got));
  }
  close(fd);
  if (!ok) return false;
  // Assigned only after a complete read, so a failure leaves the caller's text as it was.
  text = whole;
  return true;
}

std::vector<KernelPort> KernelPorts(KernelFiles& files) {
  std::vector<std::string> names = files.ListFolder(kParportProc);
  // This is text order: parport10 comes before parport2.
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
    // Modes and holder are optional: an unreadable file leaves the field empty, and Claimed() then
    // returns false.
    if (files.ReadTextFile(folder + "modes", text)) port.modes = Trimmed(text);
    if (files.ReadTextFile(folder + "devices/active", text)) port.holder = Trimmed(text);
    ports.push_back(port);
  }
  return ports;
}

bool FindKernelPort(KernelFiles& files, uint16_t base, KernelPort& port) {
  for (const KernelPort& found : KernelPorts(files)) {
    if (found.base == base) {
      // The first match in name order wins; without one, port is left untouched.
      port = found;
      return true;
    }
  }
  return false;
}

}  // namespace discovery
