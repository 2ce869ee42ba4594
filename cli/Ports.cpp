// horalux ports: the parallel ports the back-end in force can reach, with
// their base addresses for --port.
#include <cstdio>
#include <cstdlib>

#include "Backends.h"
#include "Commands.h"
#include "PortList.h"

namespace horalux {

const char kPortsHelp[] =
    "Usage: horalux ports [options]\n"
    "Lists the parallel ports the back-end can reach: the base address to give\n"
    "--port (hexadecimal), the device, the port's modes and who holds it now.\n"
    "With ppdev (the default) these are the kernel's ports in\n"
    "/proc/sys/dev/parport, PCI Express cards at any base included; with devport\n"
    "the three legacy bases; with sim the simulated bench's ports. Only bases\n"
    "from 100 to FFFD are listed: no parallel port lives below, and above them\n"
    "a port's registers would wrap.\n"
    "Exit 0 with at least one port, 3 when there is none or when the bench's\n"
    "WIRELINK_SIM_PORT is malformed (the reason is said).\n";

int RunPorts(const CommonOptions&, const Arguments& args) {
  for (const std::string& arg : args) {
    if (arg == "--help" || arg == "-h") return PrintCommandHelp(kPortsHelp);
    return UnknownArgument("ports", arg);
  }
  const chipops::SystemView system = chipops::HostSystem();
  std::string problem;
  const std::vector<chipops::PortInfo> ports = chipops::ListPorts(system, problem);
  if (!problem.empty()) {
    return Fail(kExitPort, "%s", problem.c_str());
  }
  if (ports.empty()) {
    const std::string backend = system.variable(discovery::kBackendVariable);
    const discovery::BackendInfo* chosen = discovery::BackendInForce(backend.c_str());
    if (chosen != nullptr && !chosen->parallelPort) {
      return Fail(kExitPort, "the %s back-end reaches no parallel port: give the I2C bus with --bus N", chosen->name);
    }
    return Fail(kExitPort,
                "no parallel port found in /proc/sys/dev/parport: load the kernel's drivers "
                "(sudo modprobe parport_pc ppdev); the ports' devices /dev/parport* need group lp "
                "(sudo adduser $USER lp, then log in again)");
  }
  std::printf("%-6s %-16s %-24s %s\n", "Base", "Device", "Modes", "Held by");
  for (const chipops::PortInfo& port : ports) {
    std::printf("%-6s %-16s %-24s %s\n", chipops::PortText(port.base).c_str(), port.device.c_str(),
                port.modes.empty() ? "-" : port.modes.c_str(), port.holder.empty() ? "-" : port.holder.c_str());
  }
  return kExitOk;
}

}  // namespace horalux
