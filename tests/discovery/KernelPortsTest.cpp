// The scan of the kernel's parallel ports against /proc trees of our own: which
// entries are ports, what each tells, and finding the port of a base.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "FakeProcFiles.h"
#include "KernelPorts.h"

namespace {

using FakeFiles = discovery::testing::FakeProcFiles;

const std::string kProc = "/proc/sys/dev/parport/";

std::string Describe(const std::vector<discovery::KernelPort>& ports) {
  std::string text;
  for (const auto& port : ports) {
    char base[8];
    std::snprintf(base, sizeof base, "%X", static_cast<unsigned>(port.base));
    text += std::string(base) + " " + port.Device() + " [" + port.modes + "] [" + port.holder + "]" +
            (port.Claimed() ? " claimed" : "") + ";";
  }
  return text;
}

TEST(KernelPorts, WhichEntriesArePortsAndWhatTheyTell) {
  const struct {
    std::map<std::string, std::string> files;
    std::string ports;
  } cases[] = {
      {{}, ""},  // no parport driver loaded
      {{{kProc + "default/timeslice", "200\n"}}, ""},
      // A PCI Express card at D010 and a legacy port, with modes and holder.
      {{{kProc + "parport0/base-addr", "53264\t53256\n"},
        {kProc + "parport0/modes", "PCSPP,TRISTATE,EPP\n"},
        {kProc + "parport0/devices/active", "none\n"},
        {kProc + "parport1/base-addr", "888\t1912\n"},
        {kProc + "parport1/modes", "PCSPP\n"},
        {kProc + "parport1/devices/active", "lp\n"}},
       "D010 /dev/parport0 [PCSPP,TRISTATE,EPP] [none];378 /dev/parport1 [PCSPP] [lp] claimed;"},
      // Without modes or holder when unreadable.
      {{{kProc + "parport2/base-addr", "632\t1656\n"}}, "278 /dev/parport2 [] [];"},
      {{{kProc + "parport2/modes", "PCSPP\n"}}, ""},         // no base-addr
      {{{kProc + "parportx/base-addr", "632\t0\n"}}, ""},    // not a port's name
      {{{kProc + "parport/base-addr", "632\t0\n"}}, ""},     // not a port's name
      {{{kProc + "parport3/base-addr", "junk\n"}}, ""},      // no number
      {{{kProc + "parport3/base-addr", "65536\t0\n"}}, ""},  // no 16-bit address
      {{{kProc + "parport4/base-addr", "255\t0\n"}}, ""},    // below 0x100: the library refuses it
      {{{kProc + "parport5/base-addr", "65534\t0\n"}}, ""},  // FFFE: its registers would wrap
      {{{kProc + "parport6/base-addr", "65533\t0\n"}}, "FFFD /dev/parport6 [] [];"},
  };
  for (const auto& c : cases) {
    FakeFiles files;
    files.files = c.files;
    EXPECT_EQ(Describe(discovery::KernelPorts(files)), c.ports) << (c.files.empty() ? "" : c.files.begin()->first);
  }
}

// The kernel lists its entries in no particular order; the ports come in the
// order of their names.
TEST(KernelPorts, InTheOrderOfTheirNames) {
  struct Shuffled : FakeFiles {
    std::vector<std::string> ListFolder(const std::string& path) override {
      std::vector<std::string> names = FakeFiles::ListFolder(path);
      std::reverse(names.begin(), names.end());
      return names;
    }
  } files;
  files.files = {{kProc + "parport0/base-addr", "888\t0\n"},
                 {kProc + "parport1/base-addr", "956\t0\n"},
                 {kProc + "parport2/base-addr", "632\t0\n"}};
  EXPECT_EQ(Describe(discovery::KernelPorts(files)),
            "378 /dev/parport0 [] [];3BC /dev/parport1 [] [];278 /dev/parport2 [] [];");
}

// The ppdev back-end opens the port that the list offers for a base, read at
// the moment it asks: port numbers do not follow addresses.
TEST(KernelPorts, FindsThePortOfABaseAsListed) {
  FakeFiles files;
  files.files = {{kProc + "parport0/base-addr", "632\t1656\n"},
                 {kProc + "parport1/base-addr", "888\t1912\n"},
                 {kProc + "parport1/devices/active", "none\n"}};
  discovery::KernelPort port;
  ASSERT_TRUE(discovery::FindKernelPort(files, 0x378, port));
  EXPECT_EQ(port.Device(), "/dev/parport1");
  EXPECT_FALSE(port.Claimed());
  files.files[kProc + "parport1/devices/active"] = "lp\n";
  ASSERT_TRUE(discovery::FindKernelPort(files, 0x378, port));
  EXPECT_TRUE(port.Claimed());
  EXPECT_EQ(port.holder, "lp");
  EXPECT_FALSE(discovery::FindKernelPort(files, 0x3BC, port));
  EXPECT_FALSE(discovery::FindKernelPort(files, 0, port));
}

TEST(KernelPorts, HostFilesReadTheRealFileSystem) {
  discovery::HostFiles files;
  std::string text;
  EXPECT_TRUE(files.ReadTextFile("/proc/self/stat", text));
  EXPECT_FALSE(text.empty());
  EXPECT_FALSE(files.ReadTextFile("/nonexistent/file", text));
  const std::vector<std::string> names = files.ListFolder("/proc/self");
  EXPECT_NE(std::find(names.begin(), names.end(), "stat"), names.end());
  EXPECT_EQ(std::find(names.begin(), names.end(), "."), names.end());
  EXPECT_TRUE(files.ListFolder("/nonexistent").empty());
}

// The host's own reads, in a child started with 0, 1 and 2 closed: the
// folder's listing of its own descriptors shows the one it reads through,
// and the kernel's note of the read under way names the file's.
TEST(HostFiles, ReadThroughNoStandardDescriptor) {
  const pid_t child = fork();
  if (child == 0) {
    close(0);
    close(1);
    close(2);
    for (const std::string& name : discovery::ListHostFolder("/proc/self/fd")) {
      if (name == "0" || name == "1" || name == "2") _exit(1);
    }
    std::string text;  // "0 0x3 ...": the read system call and its descriptor
    if (!discovery::ReadHostFile("/proc/self/syscall", text)) _exit(10);
    unsigned call = 0;
    unsigned fd = 0;
    if (std::sscanf(text.c_str(), "%u 0x%x", &call, &fd) != 2) _exit(11);
    _exit(fd > 2 ? 0 : 2);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the listing, 2: the read took a standard descriptor";
}

}  // namespace
