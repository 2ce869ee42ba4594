// horalux ports: the parallel ports the back-end in force can reach, with
// their base addresses for --port.
#include <cstdio>
#include <cstdlib>

#include "Backends.h"
#include "Commands.h"
#include "DumpRecord.h"
#include "PortList.h"
#include "ShownText.h"

namespace horalux {

// RunPorts and PrintJson below have to keep what this text promises: the JSON keys, null for a
// port nobody holds, and exit code 3 whenever the list is empty.
const char kPortsHelp[] =
    "Usage: horalux ports [--json] [options]\n"
    "Lists the parallel ports the back-end can reach: the base address to give\n"
    "--port (hexadecimal), the device, the port's modes and who holds it now.\n"
    "With ppdev (the default) these are the kernel's ports in\n"
    "/proc/sys/dev/parport, PCI Express cards at any base included; with devport\n"
    "the three legacy bases; with sim the simulated bench's ports. Only bases\n"
    "from 100 to FFFD are listed: no parallel port lives below, and above them\n"
    "a port's registers would wrap.\n"
    "  --json   one JSON object instead: {\"ports\": [{\"base\": \"378\", \"device\",\n"
    "           \"modes\": [...], \"held_by\": text or null}, ...]}\n"
    "Exit 0 with at least one port, 3 when there is none or when the bench's\n"
    "WIRELINK_SIM_PORT is malformed (the reason is said; with --json the list\n"
    "is empty when there is none).\n";

namespace {

// The port's modes as a JSON array of names.
std::string ModesJson(const std::string& modes) {
  // Cuts the comma-separated list at each comma and skips empty pieces. "A,,B" gives ["A","B"]:
  // the second comma ends an empty piece, which adds nothing. An empty string gives [].
  std::string json = "[";
  size_t begin = 0;
  while (begin < modes.size()) {
    size_t comma = modes.find(',', begin);
    if (comma == std::string::npos) comma = modes.size();
    // The separator depends on what json already holds, not on the position in modes, so a skipped
    // leading piece leaves no stray comma. A size of 1 means only the opening bracket is there.
    if (comma > begin) json += (json.size() > 1 ? "," : "") + chipops::JsonText(modes.substr(begin, comma - begin));
    begin = comma + 1;
  }
  return json + "]";
}

// An empty vector prints {"ports":[]}, the form RunPorts relies on when nothing was found.
void PrintJson(const std::vector<chipops::PortInfo>& ports) {
  std::string json = "{\"ports\":[";
  for (const chipops::PortInfo& port : ports) {
    // Finds the first element by its address, which works because port is a reference into the
    // vector; a copy would never compare equal and would put a comma before the first object.
    if (&port != &ports.front()) json += ",";
    json += "{\"base\":" + chipops::JsonText(chipops::PortText(port.base)) +
            ",\"device\":" + chipops::JsonText(port.device) + ",\"modes\":" + ModesJson(port.modes) +
            ",\"held_by\":" + (port.holder.empty() ? "null" : chipops::JsonText(port.holder)) + "}";
  }
  std::printf("%s]}\n", json.c_str());
}

}  // namespace

int RunPorts(const CommonOptions& options, const Arguments& args) {
  bool json = false;
  // A false return ends the command with the code left in exitCode.
  if (int exitCode = kExitOk; !TakeJsonOnly("ports", kPortsHelp, args, json, exitCode)) return exitCode;
  const chipops::SystemView system = chipops::ChosenSystem(chipops::HostSystem(), LinkOf(options));
  std::string problem;
  const std::vector<chipops::PortInfo> ports = chipops::ListPorts(system, problem);
  // A reported problem comes before the check for an empty list, so its text is what the user
  // reads, whatever ports holds.
  if (!problem.empty()) {
    return Fail(kExitPort, "%s", problem.c_str());
  }
  if (ports.empty()) {
    // The answer is an empty list, which a script reads as such; why it is
    // empty goes to stderr alone.
    if (json) PrintJson(ports);
    // The list just printed is the JSON answer. With JSON errors still on, Fail would add a second
    // object on stdout, as kExitPort is no usage error.
    JsonErrors(false);
    const std::string backend = system.variable(discovery::kBackendVariable);
    const discovery::BackendInfo* chosen = discovery::BackendInForce(backend.c_str());
    // With no back-end known, the advice on the kernel's parport drivers below is given instead.
    if (chosen != nullptr && !chosen->parallelPort) {
      return Fail(kExitPort,
                  "the %s back-end reaches no parallel port: give the I2C bus with --bus N "
                  "(horalux buses lists them)",
                  chosen->name);
    }
    return Fail(kExitPort,
                "no parallel port found in /proc/sys/dev/parport: load the kernel's drivers "
                "(sudo modprobe parport_pc ppdev); the ports' devices /dev/parport* need group lp "
                "(sudo adduser $USER lp, then log in again)");
  }
  if (json) {
    PrintJson(ports);
    return kExitOk;
  }
  std::printf("%-6s %-16s %-24s %s\n", "Base", "Device", "Modes", "Held by");
  for (const chipops::PortInfo& port : ports) {
    // Device, modes and holder are shown escaped, so control characters in them cannot upset the
    // table; an empty field becomes "-" to keep its column.
    std::printf("%-6s %-16s %-24s %s\n", chipops::PortText(port.base).c_str(), chipops::ShownText(port.device).c_str(),
                port.modes.empty() ? "-" : chipops::ShownText(port.modes).c_str(),
                port.holder.empty() ? "-" : chipops::ShownText(port.holder).c_str());
  }
  return kExitOk;
}

}  // namespace horalux
