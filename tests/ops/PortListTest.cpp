// The port list against files and variables of our own: what each back-end
// reaches, and a kernel's parport entries as /proc shows them.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "FakeSystem.h"
#include "PortList.h"

namespace {

using chipops::testing::FakeSystem;

std::string Describe(const std::vector<chipops::PortInfo>& ports) {
  std::string text;
  for (const auto& port : ports) {
    text += chipops::PortText(port.base) + " " + port.device + " [" + port.modes + "] [" + port.holder + "];";
  }
  return text;
}

// The ppdev back-end's ports are the kernel's as discovery's scan finds them
// (tests/discovery has the cases of the /proc tree): the one that opens them.
TEST(PortList, KernelPortsWithModesAndHolder) {
  FakeSystem system;
  const std::string proc = "/proc/sys/dev/parport/";
  system.proc.files = {
      {proc + "default/timeslice", "200\n"},
      {proc + "parport0/base-addr", "53264\t53256\n"},  // a PCI Express card at D010
      {proc + "parport0/modes", "PCSPP,TRISTATE,EPP\n"},
      {proc + "parport0/devices/active", "none\n"},
      {proc + "parport1/base-addr", "888\t1912\n"},
      {proc + "parport1/modes", "PCSPP\n"},
      {proc + "parport1/devices/active", "lp\n"},
      {proc + "parport4/base-addr", "255\t0\n"},  // below 0x100: no parallel port, refused
  };
  for (const char* backend : {"", "ppdev"}) {
    system.variables["WIRELINK_BACKEND"] = backend;
    EXPECT_EQ(Describe(chipops::ListPorts(system.View())),
              "D010 /dev/parport0 [PCSPP,TRISTATE,EPP] [none];378 /dev/parport1 [PCSPP] [lp];")
        << backend;
  }
  system.proc.files.clear();
  EXPECT_TRUE(chipops::ListPorts(system.View()).empty()) << "no parport driver loaded";
}

TEST(PortList, OtherBackEnds) {
  const struct {
    std::map<std::string, std::string> variables;
    std::string ports;
  } cases[] = {
      {{{"WIRELINK_BACKEND", "devport"}}, "378 /dev/port [] [];3BC /dev/port [] [];278 /dev/port [] [];"},
      {{{"WIRELINK_BACKEND", "sim"}}, "378 simulated bench [] [];3BC simulated bench [] [];278 simulated bench [] [];"},
      {{{"WIRELINK_BACKEND", "sim"}, {"WIRELINK_SIM_PORT", "3bc"}},
       "378 simulated bench [] [];3BC simulated bench [] [];278 simulated bench [] [];"},
      {{{"WIRELINK_BACKEND", "sim"}, {"WIRELINK_SIM_PORT", "0xe010"}},
       "378 simulated bench [] [];3BC simulated bench [] [];278 simulated bench [] [];E010 simulated bench [] [];"},
      {{{"WIRELINK_BACKEND", "i2c-dev"}}, ""},
      {{{"WIRELINK_BACKEND", "lpt9"}}, ""},
  };
  for (const auto& c : cases) {
    FakeSystem system;
    system.variables = c.variables;
    EXPECT_EQ(Describe(chipops::ListPorts(system.View())), c.ports);
  }
}

// A chip base the bench would refuse opens no port of the bench at all: none
// is listed, and the reason names the value.
TEST(PortList, AMalformedBenchPortIsReportedNotListed) {
  for (const char* value : {"nonsense", "FFFF", "FE", "379", "0x"}) {
    FakeSystem system;
    system.variables = {{"WIRELINK_BACKEND", "sim"}, {"WIRELINK_SIM_PORT", value}};
    std::string problem;
    EXPECT_EQ(Describe(chipops::ListPorts(system.View(), problem)), "") << value;
    EXPECT_NE(problem.find(std::string("'") + value + "'"), std::string::npos) << problem;
  }
  FakeSystem system;
  system.variables = {{"WIRELINK_BACKEND", "sim"}, {"WIRELINK_SIM_PORT", "E010"}};
  std::string problem = "left from before";
  EXPECT_FALSE(chipops::ListPorts(system.View(), problem).empty());
  EXPECT_EQ(problem, "");
}

TEST(PortList, BasesAreShownAsTheSettingsFileKeepsThem) {
  EXPECT_EQ(chipops::PortText(0x378), "378");
  EXPECT_EQ(chipops::PortText(0x3BC), "3BC");
  EXPECT_EQ(chipops::PortText(0xE010), "E010");
  EXPECT_EQ(chipops::PortText(0x1), "1");
}

}  // namespace
