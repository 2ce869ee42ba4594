// Why the bus did not open, found from the variables, the kernel's /proc
// tree and the paths involved: devices are the test's own, the bench's files
// lie in a fixture folder, and refused access is the test's to choose (it
// may run as root, whom access() never refuses).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "FakeSystem.h"
#include "OpenFailure.h"
#include "wirelink.h"

namespace {

using chipops::testing::FakeSystem;

// A folder of the test's own: "$D" in a case stands for it. It holds a
// regular file "file" and a folder "folder".
class Fixture {
 public:
  Fixture() {
    char name[] = "/tmp/open-failure-XXXXXX";
    folder_ = ::mkdtemp(name) != nullptr ? name : "";
    std::ofstream(folder_ + "/file") << "x";
    ::mkdir((folder_ + "/folder").c_str(), 0755);
  }
  ~Fixture() { std::filesystem::remove_all(folder_); }
  std::string Expand(std::string text) const {
    for (size_t at; (at = text.find("$D")) != std::string::npos;) text.replace(at, 2, folder_);
    return text;
  }

 private:
  std::string folder_;
};

const std::string kProc = "/proc/sys/dev/parport/";
const std::map<std::string, std::string> kPortAt378 = {{kProc + "parport0/base-addr", "888\t1912\n"},
                                                       {kProc + "parport0/devices/active", "none\n"}};
const std::map<std::string, mode_t> kParport0 = {{"/dev/parport0", S_IFCHR}};
const char kNoHint[] =
    "the port or bus could not be opened: no port at that address or no such I2C bus, no access "
    "to its device, or a bad WIRELINK_BACKEND, WIRELINK_I2C_BUS or WIRELINK_SIM_* setting (code -3)";

TEST(OpenFailure, NamesTheCause) {
  const struct {
    std::map<std::string, std::string> variables;
    std::map<std::string, std::string> proc;
    std::map<std::string, mode_t> devices;  // under /dev; nothing else is there
    std::set<std::string> denied;           // paths access() refuses
    uint16_t base;
    std::string text;
  } cases[] = {
      {{{"WIRELINK_BACKEND", "lpt9"}},
       {},
       {},
       {},
       0x378,
       "unknown back-end 'lpt9' in WIRELINK_BACKEND: use ppdev, devport, sim or i2c-dev"},
      // ppdev, the default
      {{}, {}, {}, {}, 0x378, "no parallel port at 0x378: the kernel lists none in /proc/sys/dev/parport"},
      {{{"WIRELINK_BACKEND", "ppdev"}},
       {{kProc + "parport0/base-addr", "956\t1980\n"}, {kProc + "parport1/base-addr", "53264\t53256\n"}},
       {},
       {},
       0x378,
       "no parallel port at 0x378: the kernel has parport0 at 0x3BC and parport1 at 0xD010"},
      {{},
       {{kProc + "parport0/base-addr", "888\n"}, {kProc + "parport0/devices/active", "lp\n"}},
       kParport0,
       {},
       0x378,
       "/dev/parport0 (the port at 0x378) is in use by lp"},
      {{}, kPortAt378, {}, {}, 0x378, "/dev/parport0 does not exist: the ppdev module is not loaded (modprobe ppdev)"},
      {{},
       kPortAt378,
       kParport0,
       {"/dev/parport0"},
       0x378,
       "no permission to use /dev/parport0: add the user to group lp and log in again"},
      {{{"WIRELINK_BACKEND", "devport"}},
       {},
       {{"/dev/port", S_IFCHR}},
       {"/dev/port"},
       0x378,
       "no permission to use /dev/port: raw port access needs root (or the capability CAP_SYS_RAWIO)"},
      // i2c-dev
      {{{"WIRELINK_BACKEND", "i2c-dev"}},
       {},
       {},
       {},
       0x378,
       "no I2C bus given: the i2c-dev back-end needs WIRELINK_I2C_BUS, the bus number N (for /dev/i2c-N) or the "
       "device's path"},
      {{{"WIRELINK_BACKEND", "i2c-dev"}, {"WIRELINK_I2C_BUS", "i2c-1"}},
       {},
       {},
       {},
       0x378,
       "WIRELINK_I2C_BUS='i2c-1' names no I2C bus: give its number N (for /dev/i2c-N) or the device's path"},
      {{{"WIRELINK_BACKEND", "i2c-dev"}, {"WIRELINK_I2C_BUS", "9999"}},
       {},
       {},
       {},
       0x378,
       "/dev/i2c-9999 does not exist: no such I2C bus, or i2c-dev is not loaded (modprobe i2c-dev)"},
      {{{"WIRELINK_BACKEND", "i2c-dev"}, {"WIRELINK_I2C_BUS", "1"}},
       {},
       {{"/dev/i2c-1", S_IFCHR}},
       {"/dev/i2c-1"},
       0x378,
       "no permission to use /dev/i2c-1: add the user to group i2c and log in again"},
      {{{"WIRELINK_BACKEND", "i2c-dev"}, {"WIRELINK_I2C_BUS", "$D/file"}},
       {},
       {},
       {},
       0x378,
       "$D/file is no I2C bus device: it is a regular file, not a character device"},
      // the simulated bench
      {{{"WIRELINK_BACKEND", "sim"}},
       {},
       {},
       {},
       0x2F8,
       "the simulated bench has no port at 0x2F8: it has 0x378, 0x3BC and 0x278"},
      {{{"WIRELINK_BACKEND", "sim"}, {"WIRELINK_SIM_PORT", "E010"}},
       {},
       {},
       {},
       0xD010,
       "the simulated bench has no port at 0xD010: it has 0x378, 0x3BC, 0x278 and 0xE010"},
      {{{"WIRELINK_BACKEND", "sim"}, {"WIRELINK_SIM_TRACE", "$D/none/t.vcd"}},
       {},
       {},
       {},
       0x378,
       "the trace file '$D/none/t.vcd' (WIRELINK_SIM_TRACE) cannot be written: cannot create a file in '$D/none': "
       "No such file or directory"},
      {{{"WIRELINK_BACKEND", "sim"}, {"WIRELINK_SIM_TRACE", "$D/folder"}},
       {},
       {},
       {},
       0x378,
       "the trace file '$D/folder' (WIRELINK_SIM_TRACE) cannot be written: it is a folder, not a regular file"},
      {{{"WIRELINK_BACKEND", "sim"}, {"WIRELINK_SIM_TRACE", "$D/file"}},
       {},
       {},
       {"$D/file"},
       0x378,
       "the trace file '$D/file' (WIRELINK_SIM_TRACE) cannot be written: Permission denied"},
      {{{"WIRELINK_BACKEND", "sim"}, {"WIRELINK_SIM_STATE", "$D/none/state"}},
       {},
       {},
       {},
       0x378,
       "the state file '$D/none/state' (WIRELINK_SIM_STATE) cannot be kept: cannot create a file in '$D/none': No "
       "such file or directory"},
      // The state goes into a new file beside the old one: its folder counts.
      {{{"WIRELINK_BACKEND", "sim"}, {"WIRELINK_SIM_STATE", "$D/file"}},
       {},
       {},
       {"$D"},
       0x378,
       "the state file '$D/file' (WIRELINK_SIM_STATE) cannot be kept: cannot create a file in '$D': Permission "
       "denied"},
      // Nothing found: what the result means, and where to look.
      {{{"WIRELINK_BACKEND", "sim"}, {"WIRELINK_SIM_TRACE", "$D/t.vcd"}, {"WIRELINK_SIM_STATE", "$D/file"}},
       {},
       {},
       {},
       0x378,
       std::string(kNoHint) + "; set WIRELINK_DEBUG=1 for details"},
      {{{"WIRELINK_BACKEND", "sim"}, {"WIRELINK_DEBUG", "1"}}, {}, {}, {}, 0x378, kNoHint},
  };
  const Fixture fixture;
  for (const auto& c : cases) {
    FakeSystem system;
    for (const auto& [name, value] : c.variables) system.variables[name] = fixture.Expand(value);
    system.proc.files = c.proc;
    std::set<std::string> denied;
    for (const std::string& path : c.denied) denied.insert(fixture.Expand(path));
    const chipops::PathView host = chipops::HostPaths();
    chipops::PathView paths;
    paths.type = [&](const std::string& path, mode_t& type) {
      if (path.rfind("/dev/", 0) != 0) return host.type(path, type);
      const auto found = c.devices.find(path);
      if (found == c.devices.end()) return ENOENT;
      type = found->second;
      return 0;
    };
    paths.access = [&](const std::string& path, int mode) {
      if (denied.count(path) != 0) return EACCES;
      return path.rfind("/dev/", 0) == 0 ? 0 : host.access(path, mode);
    };
    EXPECT_EQ(chipops::OpenFailureText(system.View(), paths, c.base, WIRELINK_PORT_UNAVAILABLE),
              fixture.Expand(c.text));
  }
}

}  // namespace
