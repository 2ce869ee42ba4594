// horalux buses: the kernel's I2C buses, with their numbers for --bus.
#include "Buses.h"

#include <cstdio>

#include "Commands.h"
#include "DumpRecord.h"
#include "ShownText.h"

namespace horalux {

const char kBusesHelp[] =
    "Usage: horalux buses [--json] [options]\n"
    "Lists the I2C buses the kernel has, whatever the back-end, as i2cdetect lists\n"
    "them: the number to give --bus, the device and the adapter's name. They are\n"
    "the entries of /sys/class/i2c-dev, which the kernel's i2c-dev module makes.\n"
    "  --json   one JSON object instead: {\"buses\": [{\"bus\": 3, \"device\":\n"
    "           \"/dev/i2c-3\", \"adapter\": text or null}, ...]}\n"
    "Exit 0 with at least one bus, 3 when there is none (the reason is said;\n"
    "with --json the list is empty).\n";

// As JSON, a single bus 3 without a name gives
// {"buses":[{"bus":3,"device":"/dev/i2c-3","adapter":null}]}, and an empty list gives
// {"buses":[]}. As a table, the missing name shows as "-".
std::string BusesOutput(const std::vector<discovery::I2cBus>& buses, bool json) {
  std::string text;
  if (json) {
    text = "{\"buses\":[";
    for (const discovery::I2cBus& bus : buses) {
      // Compares addresses, not contents, to put a comma before each entry but the first; this
      // works only while bus is a reference into the vector, not a copy.
      if (&bus != &buses.front()) text += ",";
      text += "{\"bus\":" + std::to_string(bus.number) + ",\"device\":" + chipops::JsonText(bus.Device()) +
              ",\"adapter\":" + (bus.name.empty() ? "null" : chipops::JsonText(bus.name)) + "}";
    }
    return text + "]}\n";
  }
  char line[160];
  std::snprintf(line, sizeof line, "%-5s %-14s %s\n", "Bus", "Device", "Adapter");
  text = line;
  for (const discovery::I2cBus& bus : buses) {
    std::snprintf(line, sizeof line, "%-5u %-14s ", bus.number, bus.Device().c_str());
    // The name is appended outside the fixed buffer, so a long adapter name is not cut at the 160
    // bytes of line.
    text += line + (bus.name.empty() ? std::string("-") : chipops::ShownText(bus.name)) + "\n";
  }
  return text;
}

// Takes the kernel's files as a parameter, so the listing does not depend on where they come from;
// RunBuses passes the host's.
int ListBuses(discovery::KernelFiles& files, bool json) {
  const std::vector<discovery::I2cBus> buses = discovery::I2cBuses(files);
  if (buses.empty()) {
    // The answer is an empty list, which a script reads as such; why it is
    // empty goes to stderr alone.
    if (json) std::fputs(BusesOutput(buses, json).c_str(), stdout);
    // Has to come before Fail, so that the reason does not add a second JSON object after the
    // empty list already printed.
    JsonErrors(false);
    return Fail(kExitPort, "no I2C bus found in %s: load the kernel's i2c-dev module (sudo modprobe i2c-dev)",
                discovery::kI2cDevClass);
  }
  std::fputs(BusesOutput(buses, json).c_str(), stdout);
  return kExitOk;
}

int RunBuses(const CommonOptions&, const Arguments& args) {
  bool json = false;
  // A false return means the command ends here, with whatever exit code TakeJsonOnly left in
  // exitCode.
  if (int exitCode = kExitOk; !TakeJsonOnly("buses", kBusesHelp, args, json, exitCode)) return exitCode;
  discovery::HostFiles files;
  return ListBuses(files, json);
}

}  // namespace horalux
