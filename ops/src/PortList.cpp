/*
 * Lists the parallel ports that the backend in force offers, reading settings, folders and files
 * through a SystemView so that the source can be replaced. HostSystem reads the real environment,
 * and ChosenSystem answers the variables from the link options while keeping the file access of
 * the view it is given. ListPorts picks the backend from such a view and takes the ports from the
 * kernel scan, the simulated bench or the fixed legacy bases.
 */
#include "PortList.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "Backends.h"
#include "HoraluxHardware.h"
#include "KernelPorts.h"
#include "NumberText.h"

namespace chipops {
namespace {

constexpr uint16_t kLegacyBases[] = HORALUX_PORT_BASES;

// The view's two file reads, as the kernel scan takes them.
class ViewFiles : public discovery::KernelFiles {
 public:
  // Holds just a reference, so the view must outlive this adapter; KernelPorts below uses it
  // within one call.
  explicit ViewFiles(const SystemView& system) : system(system) {}
  std::vector<std::string> ListFolder(const std::string& path) override { return system.listFolder(path); }
  bool ReadTextFile(const std::string& path, std::string& text) override { return system.readFile(path, text); }

 private:
  const SystemView& system;
};

std::vector<PortInfo> KernelPorts(const SystemView& system) {
  ViewFiles files(system);
  std::vector<PortInfo> ports;
  for (const discovery::KernelPort& port : discovery::KernelPorts(files)) {
    ports.push_back({port.base, port.Device(), port.modes, port.holder});
  }
  return ports;
}

// The bench's reading of WIRELINK_SIM_PORT, which the list follows: one to
// four hexadecimal digits with or without 0x; 0 for anything else.
uint16_t ParseBenchBase(const std::string& text) {
  const std::string digits = HasHexPrefix(text) ? text.substr(2) : text;
  unsigned long value = 0;
  // The length limit makes the cast below lossless, as four hexadecimal digits fit 16 bits. A bare
  // 0x leaves no digits, which ParseDigits refuses.
  if (digits.size() > 4 || !ParseDigits(digits, 16, value)) return 0;
  return static_cast<uint16_t>(value);
}

// The bench opens no port at all when its chip's base is malformed: nothing
// is listed then, and problem says why.
// A base the bench takes for its chip: usable, and one of its legacy ports
// or clear of their registers.
bool BenchCanHave(uint16_t base) {
  if (!HoraluxPortBaseUsable(base)) return false;
  for (const uint16_t legacy : kLegacyBases) {
    // An exact match must be accepted before the overlap test, which would otherwise find the port
    // overlapping itself.
    if (base == legacy) return true;
    // Two equally long register ranges overlap when each starts before the other ends. A base
    // exactly HORALUX_PORT_REGISTERS above or below a legacy one just touches it and is still
    // allowed.
    if (base + HORALUX_PORT_REGISTERS > legacy && base < legacy + HORALUX_PORT_REGISTERS) return false;
  }
  return true;
}

std::vector<PortInfo> BenchPorts(const SystemView& system, std::string& problem) {
  std::vector<PortInfo> ports;
  const std::string chipText = system.variable("WIRELINK_SIM_PORT");
  const uint16_t chipBase = ParseBenchBase(chipText);
  // An unset variable also parses to 0 but is no error: the bench then has its legacy ports alone.
  // With text present, a base that cannot be used stops the listing.
  if (!chipText.empty() && !BenchCanHave(chipBase)) {
    problem = "WIRELINK_SIM_PORT='" + chipText + "' is no base the simulated bench can have (hexadecimal " +
              PortText(HORALUX_PORT_BASE_FIRST) + "-" + PortText(HORALUX_PORT_BASE_LAST) +
              ", overlapping none of 378, 3BC and 278 but as one of them): it opens no port";
    return ports;
  }
  for (const uint16_t base : kLegacyBases) ports.push_back({base, "simulated bench", "", ""});
  // The chip's port is added unless it is one of the legacy bases, which would list it twice: 378
  // adds nothing.
  if (chipBase != 0 && std::none_of(std::begin(kLegacyBases), std::end(kLegacyBases),
                                    [chipBase](uint16_t base) { return base == chipBase; })) {
    ports.push_back({chipBase, "simulated bench", "", ""});
  }
  return ports;
}

}  // namespace

SystemView ChosenSystem(const SystemView& system, const discovery::LinkOptions& options) {
  SystemView chosen = system;
  // The options are captured by value, so the returned view stays usable after the caller's
  // options are gone.
  chosen.variable = [options](const std::string& name) -> std::string {
    if (name == discovery::kBackendVariable) {
      const discovery::BackendInfo* backend = options.ChosenBackend();
      // A name that matches no backend is passed on as given, so ListPorts sees the same unknown
      // name and lists nothing.
      return backend != nullptr ? backend->name : options.backend;
    }
    if (name == discovery::kI2cBusVariable) return options.i2cBus;
    const auto found = options.sim.find(name);
    // A variable absent from the options reads as empty, even if the host environment sets it,
    // just as HostSystem reports an unset one.
    return found != options.sim.end() ? found->second : std::string();
  };
  return chosen;
}

SystemView HostSystem() {
  SystemView system;
  system.variable = [](const std::string& name) {
    const char* value = std::getenv(name.c_str());
    // getenv returns null for an unset variable, and a std::string must not be built from null.
    return std::string(value != nullptr ? value : "");
  };
  system.listFolder = discovery::ListHostFolder;
  system.readFile = discovery::ReadHostFile;
  return system;
}

std::vector<PortInfo> ListPorts(const SystemView& system) {
  std::string problem;
  return ListPorts(system, problem);
}

std::vector<PortInfo> ListPorts(const SystemView& system, std::string& problem) {
  problem.clear();
  const std::string backend = system.variable(discovery::kBackendVariable);
  const discovery::BackendInfo* chosen = discovery::BackendInForce(backend.c_str());
  // An unknown backend gives an empty list and leaves problem empty; that text is filled in for
  // the bench alone.
  if (chosen == nullptr) return {};
  switch (chosen->backend) {
    case discovery::Backend::kPpdev:
      return KernelPorts(system);
    case discovery::Backend::kSim:
      return BenchPorts(system, problem);
    case discovery::Backend::kDevPort: {
      std::vector<PortInfo> ports;
      // These are candidate addresses, listed without probing whether a port answers there.
      for (const uint16_t base : kLegacyBases) ports.push_back({base, "/dev/port", "", ""});
      return ports;
    }
    case discovery::Backend::kI2cDev:
      break;  // a kernel I2C bus, no parallel port
  }
  return {};
}

std::string PortText(uint16_t base) {
  char text[8];
  // Gives upper-case hexadecimal without prefix or padding, such as 3BC; the largest base, FFFF,
  // fits the buffer with room to spare.
  std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(base));
  return text;
}

}  // namespace chipops
