#include "PortList.h"

#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "HoraluxHardware.h"

namespace chipops {
namespace {

const char* const kParportProc = "/proc/sys/dev/parport";
constexpr uint16_t kLegacyBases[] = HORALUX_PORT_BASES;

std::string Trimmed(const std::string& text) {
  const size_t end = text.find_last_not_of(" \t\r\n");
  return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

// A hexadecimal base 1..FFFF with or without 0x; 0 for anything else.
uint16_t ParseHexBase(const std::string& text) {
  const bool prefixed = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const std::string digits = prefixed ? text.substr(2) : text;
  if (digits.empty() || digits.size() > 4 || digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
    return 0;
  }
  return static_cast<uint16_t>(std::strtoul(digits.c_str(), nullptr, 16));
}

// "888\t1912\n": the first decimal number, or 0.
uint16_t ParseDecimalBase(const std::string& text) {
  const size_t end = text.find_first_not_of("0123456789");
  const std::string digits = text.substr(0, end);
  if (digits.empty() || digits.size() > 5) return 0;
  const unsigned long value = std::strtoul(digits.c_str(), nullptr, 10);
  return value <= 0xFFFF ? static_cast<uint16_t>(value) : 0;
}

std::vector<PortInfo> KernelPorts(const SystemView& system) {
  std::vector<std::string> names = system.listFolder(kParportProc);
  std::sort(names.begin(), names.end());
  std::vector<PortInfo> ports;
  for (const std::string& name : names) {
    if (name.rfind("parport", 0) != 0 || name.size() == 7 ||
        name.find_first_not_of("0123456789", 7) != std::string::npos) {
      continue;
    }
    const std::string folder = std::string(kParportProc) + "/" + name + "/";
    std::string text;
    if (!system.readFile(folder + "base-addr", text)) continue;
    PortInfo port;
    port.base = ParseDecimalBase(text);
    if (!HoraluxPortBaseUsable(port.base)) continue;  // the library would refuse it
    port.device = "/dev/" + name;
    if (system.readFile(folder + "modes", text)) port.modes = Trimmed(text);
    if (system.readFile(folder + "devices/active", text)) port.holder = Trimmed(text);
    ports.push_back(port);
  }
  return ports;
}

// The bench opens no port at all when its chip's base is malformed: nothing
// is listed then, and problem says why.
// A base the bench takes for its chip: usable, and one of its legacy ports
// or clear of their registers.
bool BenchCanHave(uint16_t base) {
  if (!HoraluxPortBaseUsable(base)) return false;
  for (const uint16_t legacy : kLegacyBases) {
    if (base == legacy) return true;
    if (base + HORALUX_PORT_REGISTERS > legacy && base < legacy + HORALUX_PORT_REGISTERS) return false;
  }
  return true;
}

std::vector<PortInfo> BenchPorts(const SystemView& system, std::string& problem) {
  std::vector<PortInfo> ports;
  const std::string chipText = system.variable("WIRELINK_SIM_PORT");
  const uint16_t chipBase = ParseHexBase(chipText);
  if (!chipText.empty() && !BenchCanHave(chipBase)) {
    problem = "WIRELINK_SIM_PORT='" + chipText + "' is no base the simulated bench can have (hexadecimal " +
              PortText(HORALUX_PORT_BASE_FIRST) + "-" + PortText(HORALUX_PORT_BASE_LAST) +
              ", overlapping none of 378, 3BC and 278 but as one of them): it opens no port";
    return ports;
  }
  for (const uint16_t base : kLegacyBases) ports.push_back({base, "simulated bench", "", ""});
  if (chipBase != 0 && std::none_of(std::begin(kLegacyBases), std::end(kLegacyBases),
                                    [chipBase](uint16_t base) { return base == chipBase; })) {
    ports.push_back({chipBase, "simulated bench", "", ""});
  }
  return ports;
}

}  // namespace

SystemView HostSystem() {
  SystemView system;
  system.variable = [](const std::string& name) {
    const char* value = std::getenv(name.c_str());
    return std::string(value != nullptr ? value : "");
  };
  system.listFolder = [](const std::string& path) {
    std::vector<std::string> names;
    if (DIR* folder = opendir(path.c_str())) {
      while (const dirent* entry = readdir(folder)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
      }
      closedir(folder);
    }
    return names;
  };
  system.readFile = [](const std::string& path, std::string& text) {
    std::ifstream file(path);
    if (!file) return false;
    std::ostringstream whole;
    whole << file.rdbuf();
    text = whole.str();
    return true;
  };
  return system;
}

std::vector<PortInfo> ListPorts(const SystemView& system) {
  std::string problem;
  return ListPorts(system, problem);
}

std::vector<PortInfo> ListPorts(const SystemView& system, std::string& problem) {
  problem.clear();
  const std::string backend = system.variable("WIRELINK_BACKEND");
  if (backend.empty() || backend == "ppdev") return KernelPorts(system);
  if (backend == "sim") return BenchPorts(system, problem);
  if (backend == "devport") {
    std::vector<PortInfo> ports;
    for (const uint16_t base : kLegacyBases) ports.push_back({base, "/dev/port", "", ""});
    return ports;
  }
  return {};
}

std::string PortText(uint16_t base) {
  char text[8];
  std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(base));
  return text;
}

}  // namespace chipops
